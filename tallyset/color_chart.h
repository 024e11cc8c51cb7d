#pragma once
/// The chart of the sixteen text colours that the dialog shows before the colour questions.

#include "shared/text_output.h"

namespace tally {

/// Writes the five chart rows on the console with print zones, each label in the colour of its
/// number ("Color 0 is BLACK" in light grey); leaves colour 15 set.
void write_color_chart(Console& console);

}  // namespace tally
