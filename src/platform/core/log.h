// Developer diagnostics: one printf-style line to standard error, like the platform's system log.
#pragma once

namespace velk {

// Writes "[velk] <formatted text>\n" to standard error in one write. Formats in the "C" locale.
void logf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Silences logf (tests that provoke expected failures turn it off to keep their output readable).
void setLogEnabled(bool enabled);

}  // namespace velk
