// POSIX systems install the manual pages: `man tallymon`.

#include "shared/manual_reference.h"

namespace tally {

ManualForm native_manual_form() {
  return ManualForm::page;
}

}  // namespace tally
