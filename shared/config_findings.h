#pragma once
/// The findings about the values of tallymon.cfg themselves, which need no file but tallymon.cfg:
/// what `tallymon --check` reports of them, and what a run that goes on past them warns of.

#include <string>
#include <vector>

#include "shared/config_file.h"
#include "shared/runtime_errors.h"

namespace tally {

/// Whom a finding is told to: the check speaks of a run to come ("the bulletin would hold |red"),
/// a run of itself ("the bulletin holds |red").
enum class FindingVoice { check, run };

/// A finding about the values of tallymon.cfg themselves.
struct ConfigFinding {
  int line = 0;               // the line of tallymon.cfg the value came from
  std::string text;           // "the border colour red is not a number from 0 to 15 (...)"
  bool run_finishes = false;  // the run goes on past it (and warns of it); else it stops there
};

/// The findings about the values read (`config`, with `source` telling where each came from)
/// that need no file but tallymon.cfg, in line order: LF-only line ends, a comma that shifts the
/// values, the board name's length, bytes of UTF-8 in it or a byte-order mark before it, a
/// bulletins' name that ends in .ans or .asc, a yes/no answer that is neither y nor n, a path
/// that a shell would have expanded, and colours that are no colour numbers.
std::vector<ConfigFinding> config_value_findings(const Config& config, const ConfigSource& source,
                                                 FindingVoice voice);

/// The warnings of a run: "tallymon.cfg line 6: " and the text of each finding the run goes on
/// past, in line order. None for a configuration without findings.
std::vector<std::string> config_warnings(const Config& config, const ConfigSource& source);

/// " (the run stops with 6 \"Overflow\")": what a run that met `failure` would do.
std::string run_stops_text(const RuntimeError& failure);

}  // namespace tally
