#pragma once
/// What a file channel is opened for and what it is doing: the two facts the file layer and its
/// table of errors (file_errors.h) share. A leaf: it includes nothing of the project.

namespace tally {

/// What a channel is opened for (the open's mode numbers 1, 2 and 4).
enum class ChannelMode { sequential_input = 1, sequential_output = 2, record_access = 4 };

/// What a channel was doing when the file system failed.
enum class FileStep {
  opening,  // finding, opening or creating the file
  reading,  // a read of bytes or of a record
  writing,  // a write, the sync, close or rename that commits written bytes
};

}  // namespace tally
