#pragma once
// Records written and read from one table of fields, so that a record's key order
// is stated once. Each field names its key, its member and how the member goes to
// and from JSON; reading is tolerant as everywhere: a missing key or a value of
// another type reads as the member's empty value.
//
//   const JsonField<ScoreProb> FIELDS[] = {
//       json_field<&ScoreProb::score>("score"),
//       json_field<&ScoreProb::p>("p"),
//   };
//   ojson ScoreProb::to_json() const { return write_json_fields(*this, FIELDS); }
//
// A field with a rule of its own is an entry with its own writer and reader.
#include <cmath>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json_values.h"

namespace corvane {

template <class R>
struct JsonField {
  const char* key;
  // Adds the member under `key` to `out`, or nothing.
  void (*write)(const R& record, const char* key, ojson& out);
  // Sets the member from `value` (null when the key is missing); null: never read.
  void (*read)(R& record, const ojson& value);
  // When set, the field is written only for records it accepts.
  bool (*written_when)(const R& record) = nullptr;

  constexpr JsonField only_when(bool (*pred)(const R&)) const {
    JsonField f = *this;
    f.written_when = pred;
    return f;
  }
};

// How a member of type T becomes JSON and back. `read` gets the member's value,
// null when the key is missing.
template <class T>
struct JsonCodec;

template <>
struct JsonCodec<std::string> {
  static ojson write(const std::string& v) { return v; }
  static std::string read(const ojson& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
  static bool fits(const ojson& v) { return v.is_string(); }
};

template <>
struct JsonCodec<bool> {
  static ojson write(bool v) { return v; }
  static bool read(const ojson& v) { return v.is_boolean() && v.get<bool>(); }
  static bool fits(const ojson& v) { return v.is_boolean(); }
};

// Whole numbers: written as integers, read from any number rounded to nearest.
template <std::integral T>
struct JsonCodec<T> {
  static ojson write(T v) { return v; }
  static T read(const ojson& v) { return v.is_number() ? static_cast<T>(std::llround(v.get<double>())) : T{}; }
  static bool fits(const ojson& v) { return v.is_number(); }
};

template <>
struct JsonCodec<double> {
  static ojson write(double v) { return v; }
  static double read(const ojson& v) { return v.is_number() ? v.get<double>() : 0.0; }
  static bool fits(const ojson& v) { return v.is_number(); }
};

// Passed through as it is.
template <>
struct JsonCodec<ojson> {
  static ojson write(const ojson& v) { return v; }
  static ojson read(const ojson& v) { return v; }
};

template <class T>
concept JsonRecord = requires(const T& t) {
  { t.to_json() } -> std::same_as<ojson>;
};
template <class T>
concept JsonReadableRecord = JsonRecord<T> && requires(const ojson& j) {
  { T::from_json(j) } -> std::same_as<T>;
};

// A record with its own to_json / from_json.
template <JsonRecord T>
struct JsonCodec<T> {
  static ojson write(const T& v) { return v.to_json(); }
  static T read(const ojson& v) requires JsonReadableRecord<T> { return T::from_json(v); }
};

// An absent value is written as null; a value of another type reads as absent.
template <class T>
struct JsonCodec<std::optional<T>> {
  static ojson write(const std::optional<T>& v) { return v ? JsonCodec<T>::write(*v) : ojson(nullptr); }
  static std::optional<T> read(const ojson& v) {
    if (!JsonCodec<T>::fits(v)) return std::nullopt;
    return JsonCodec<T>::read(v);
  }
};

// An absent record is written as null; only a non-empty object reads as one.
template <JsonRecord T>
struct JsonCodec<std::optional<T>> {
  static ojson write(const std::optional<T>& v) { return v ? v->to_json() : ojson(nullptr); }
  static std::optional<T> read(const ojson& v) requires JsonReadableRecord<T> {
    if (!v.is_object() || v.empty()) return std::nullopt;
    return T::from_json(v);
  }
};

// A list of records; anything but an array reads as empty, and every element
// is read (an element that is no object reads as an empty record).
template <JsonRecord T>
struct JsonCodec<std::vector<T>> {
  static ojson write(const std::vector<T>& list) {
    ojson a = ojson::array();
    for (const auto& e : list) a.push_back(e.to_json());
    return a;
  }
  static std::vector<T> read(const ojson& v) requires JsonReadableRecord<T> {
    std::vector<T> out;
    if (!v.is_array()) return out;
    for (const auto& e : v) out.push_back(T::from_json(e));
    return out;
  }
};

// Codecs chosen by name in place of the member type's own.

// A list of records whose elements that are no object are skipped.
template <JsonReadableRecord T>
struct JsonObjectList : JsonCodec<std::vector<T>> {
  static std::vector<T> read(const ojson& v) {
    std::vector<T> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
      if (e.is_object()) out.push_back(T::from_json(e));
    return out;
  }
};

// A JSON object, both ways: anything else is an empty object.
struct JsonObjectOrEmpty {
  static ojson write(const ojson& v) { return json_object_or_empty(v); }
  static ojson read(const ojson& v) { return json_object_or_empty(v); }
};

namespace json_fields_detail {

template <class>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
  using type = T;
};

template <auto M>
using record_t = typename member_of<decltype(M)>::record;
template <auto M>
using member_t = typename member_of<decltype(M)>::type;

template <auto M, class Codec>
void write_member(const record_t<M>& r, const char* key, ojson& out) {
  out[key] = Codec::write(r.*M);
}

template <auto M, class Codec>
void write_member_if_present(const record_t<M>& r, const char* key, ojson& out) {
  if (r.*M) out[key] = Codec::write(r.*M);
}

template <auto M, class Codec>
void read_member(record_t<M>& r, const ojson& v) {
  r.*M = Codec::read(v);
}

template <auto M, class Codec>
constexpr auto reader() -> void (*)(record_t<M>&, const ojson&) {
  if constexpr (requires(const ojson& v) { Codec::read(v); })
    return &read_member<M, Codec>;
  else
    return nullptr;
}

}  // namespace json_fields_detail

// The field `key` of member M, written and read by Codec (by default the member type's).
template <auto M, class Codec = JsonCodec<json_fields_detail::member_t<M>>>
constexpr JsonField<json_fields_detail::record_t<M>> json_field(const char* key) {
  return {key, &json_fields_detail::write_member<M, Codec>, json_fields_detail::reader<M, Codec>()};
}

// An optional member written only when it holds a value (no null for absent).
template <auto M, class Codec = JsonCodec<json_fields_detail::member_t<M>>>
constexpr JsonField<json_fields_detail::record_t<M>> json_field_if_present(const char* key) {
  return {key, &json_fields_detail::write_member_if_present<M, Codec>, json_fields_detail::reader<M, Codec>()};
}

// A member read from `key` but never written.
template <auto M, class Codec = JsonCodec<json_fields_detail::member_t<M>>>
constexpr JsonField<json_fields_detail::record_t<M>> json_field_read_only(const char* key) {
  return {key, [](const json_fields_detail::record_t<M>&, const char*, ojson&) {},
          json_fields_detail::reader<M, Codec>()};
}

// The record as an object, its keys in table order.
template <class R, std::size_t N>
ojson write_json_fields(const R& record, const JsonField<R> (&fields)[N]) {
  ojson j = json_object(N);
  for (const auto& f : fields)
    if (f.written_when == nullptr || f.written_when(record)) f.write(record, f.key, j);
  return j;
}

// Sets every readable member from `j`; a `j` that is no object reads as empty.
template <class R, std::size_t N>
void read_json_fields(const ojson& j, R& record, const JsonField<R> (&fields)[N]) {
  for (const auto& f : fields)
    if (f.read != nullptr) f.read(record, json_member(j, f.key));
}

}  // namespace corvane
