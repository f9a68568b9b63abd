#pragma once
// A JSON text written straight into a string, commas placed by the writer. The web view's
// answers are made at the poll, so they are written as they go: no tree of values is built.
#include <cstdint>
#include <string>
#include <string_view>

namespace daq {

class JsonWriter {
 public:
  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }
  // The name of the next member of an object.
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(bool b);
  JsonWriter& value(int64_t n);
  JsonWriter& value(uint64_t n);
  JsonWriter& value(int n) { return value(static_cast<int64_t>(n)); }
  JsonWriter& value(unsigned n) { return value(static_cast<uint64_t>(n)); }
  JsonWriter& value(double x);  // null when not finite
  JsonWriter& value(float x);   // the shortest text that reads back as the same float
  // An array of channel counts.
  JsonWriter& counts(const uint16_t* channels, int32_t n);

  std::string take() { return std::move(out_); }
  void reserve(size_t bytes) { out_.reserve(bytes); }

 private:
  JsonWriter& open(char c);
  JsonWriter& close(char c);
  void separate();

  std::string out_;
  bool need_comma_ = false;
};

// text as a JSON string with its quotes. Bytes that are not UTF-8 become U+FFFD, so that a
// description typed in another code page still gives a valid answer.
void append_json_string(std::string& out, std::string_view text);

}  // namespace daq
