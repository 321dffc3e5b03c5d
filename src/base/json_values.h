#pragma once
// Small tolerant conversions between record fields and JSON values.
#include <cmath>
#include <optional>
#include <string>

#include "base/json_file.h"

namespace corvane {

// A number, or null when absent.
inline ojson json_opt(const std::optional<double>& v) { return v ? ojson(*v) : ojson(nullptr); }

// The number under `key`, or `fallback` when it is missing or not a number.
inline double json_num_or(const ojson& obj, const char* key, double fallback = 0.0) {
  return json_num(obj, key).value_or(fallback);
}

// The whole number under `key` (rounded), or `fallback` when it is missing or
// not a number.
inline int json_int_or(const ojson& obj, const char* key, int fallback = 0) {
  auto v = json_num(obj, key);
  return v ? static_cast<int>(std::llround(*v)) : fallback;
}

// An empty object with room for n keys. Entries keep their keys const, so each
// time a record built key by key outgrows its room every key is copied.
inline ojson json_object(size_t n) {
  ojson j = ojson::object();
  j.get_ref<ojson::object_t&>().reserve(n);
  return j;
}

// A scalar as text: null reads as empty, text as itself, anything else as its JSON.
inline std::string json_text(const ojson& v) {
  if (v.is_null()) return "";
  return v.is_string() ? v.get<std::string>() : dump_json(v, -1);
}

// The value under `key`, or null when `obj` is no object or lacks it.
inline const ojson& json_member(const ojson& obj, const char* key) {
  static const ojson null_value;
  if (!obj.is_object()) return null_value;
  auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

// The value under `key` as it is, or an empty object when `obj` is no object or lacks it.
inline const ojson& json_member_or_empty(const ojson& obj, const char* key) {
  static const ojson empty = ojson::object();
  if (!obj.is_object()) return empty;
  auto it = obj.find(key);
  return it == obj.end() ? empty : *it;
}

// `v` when it is an object, else an empty object.
inline const ojson& json_object_or_empty(const ojson& v) {
  static const ojson empty = ojson::object();
  return v.is_object() ? v : empty;
}

}  // namespace corvane
