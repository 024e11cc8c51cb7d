#include "shared/manual_reference.h"

namespace tally {

std::string manual_reference(std::string_view program, ManualForm form) {
  return std::string(program) + (form == ManualForm::page ? "(1)" : ".txt");
}

}  // namespace tally
