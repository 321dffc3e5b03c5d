#pragma once
// The interface of the optional odds-monitoring component: a shared library at
// ROOT/plugins/libcorvane_monitor.so exporting these C functions. The results
// history loads it at run time; without it the monitoring text says so.
//
// A function that fails returns NULL and writes a NUL-terminated failure text
// into `err` (at most `err_len` bytes). NULL with an empty `err` means "nothing".
// Records cross the boundary as UTF-8 JSON text; returned buffers belong to the
// library and stay valid until the next call with the same analyzer.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// A MonitorResultAnalyzer, or NULL on failure.
void* corvane_monitor_new(char* err, size_t err_len);
// The saved session of a day (key YYYYMMDD): an object with "full_snapshots"
// (match number -> list of snapshots, each with odds.had.win/draw/lose).
const char* corvane_monitor_load_session(void* analyzer, const char* day_key, char* err, size_t err_len);
// Features of a snapshot list (JSON array); nothing when there are too few.
const char* corvane_monitor_extract_features(void* analyzer, const char* snapshots_json, char* err, size_t err_len);
// Hint texts (a JSON array of strings) of the rules that the features trigger.
const char* corvane_monitor_rule_hints(void* analyzer, const char* features_json, char* err, size_t err_len);
void corvane_monitor_free(void* analyzer);

#ifdef __cplusplus
}
#endif
