// Windows has no manual pages: the download holds each manual as a text file beside the
// programs.

#include "shared/manual_reference.h"

namespace tally {

ManualForm native_manual_form() {
  return ManualForm::text_file;
}

}  // namespace tally
