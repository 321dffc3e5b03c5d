#pragma once
// JSON and text files: tolerant reading, atomic writing. Every file the program
// writes goes through write_text_atomic, so a crash or a full disk never leaves
// a half-written file where a good one stood.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane {

using ojson = nlohmann::ordered_json;

// Whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);
// Deeper nesting than this is refused before parsing: no file or answer the
// program reads comes near it, and walking such a value recurses.
constexpr size_t JSON_MAX_DEPTH = 256;
// Whether no array or object in `text` nests deeper than `limit` (strings skipped).
bool json_depth_within(std::string_view text, size_t limit = JSON_MAX_DEPTH);
// Parsed JSON from text; a leading UTF-8 byte-order mark is skipped. nullopt
// (never a throw) when it is not JSON or nests deeper than JSON_MAX_DEPTH.
std::optional<ojson> parse_json_text(std::string_view text);
// Parsed JSON; nullopt (never a throw) when the file is missing, not JSON or too deep.
std::optional<ojson> read_json_file(const std::filesystem::path& path);
// JSON text as the program writes it: indent 2 (-1: one line), non-ASCII
// unescaped, key order kept, doubles in their shortest exact form
// (format_shortest; NaN and infinities as null), otherwise as the JSON library
// prints. Every file and every text that shows a JSON value uses this.
std::string dump_json(const ojson& value, int indent = 2);
// One double as JSON: format_shortest, or null when not finite.
std::string json_double_text(double x);
// One JSON string in quotes, escaped as dump_json escapes it.
void append_json_string(std::string& out, std::string_view s);
// The same for text already known to be valid UTF-8 (the caller checked it).
void append_valid_json_string(std::string& out, std::string_view s);
// Writes a temporary file beside `path`, flushes it and renames it over `path`.
// Creates missing parent folders. Throws std::runtime_error on failure
// (the old file is then untouched).
void write_text_atomic(const std::filesystem::path& path, const std::string& content);
void write_json_atomic(const std::filesystem::path& path, const ojson& value);

// Tolerant field access: a missing key, null or a value of another type reads as empty.
std::string json_str(const ojson& obj, const char* key, const std::string& fallback = "");
std::optional<double> json_num(const ojson& obj, const char* key);
// The "missing" of fallback reads: null, 0, "", [], {} (and absent).
bool json_is_empty_value(const ojson& v);

}  // namespace corvane
