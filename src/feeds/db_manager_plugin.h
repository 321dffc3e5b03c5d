#pragma once
// The interface of the optional outside archive component ("db_manager"): a
// shared library at ROOT/plugins/libcorvane_db_manager.so exporting these four
// C functions. The feed command loads it at run time; without it the command
// logs a warning and goes on.
//
// Every function writes a NUL-terminated failure text into `err` (at most
// `err_len` bytes) when it fails. Records cross the boundary as UTF-8 JSON text.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The component's configuration as JSON text, or NULL on failure. The buffer
// belongs to the library and stays valid until the next call into it.
const char* corvane_db_load_config(char* err, size_t err_len);
// A manager made with that configuration, or NULL on failure.
void* corvane_db_open(const char* config_json, char* err, size_t err_len);
// Stores the matches (a JSON array of on-sale match records) of one play type; 0 on success.
int corvane_db_save_matches(void* manager, const char* matches_json, const char* play_type, char* err, size_t err_len);
// Closes and frees the manager; 0 on success.
int corvane_db_close(void* manager, char* err, size_t err_len);

#ifdef __cplusplus
}
#endif
