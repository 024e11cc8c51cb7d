// The run sequence of the statistics generator.
