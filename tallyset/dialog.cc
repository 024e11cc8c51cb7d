// The configuration dialog.
