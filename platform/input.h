#pragma once
// A source of command characters: the console at the keyboard level, a script file above it.
// Characters come from a buffer the source refills; one character of push-back is always
// possible because the last character read is still in the buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace daq {

class TextInput;

class Input {
 public:
  virtual ~Input() = default;
  // The script text behind this input, when it is one (nullptr for the console).
  TextInput* text_input() const { return script_; }

  // Next character (0-255), or -1 at the end of the stream.
  int get() {
    if (cur_ < end_) return static_cast<unsigned char>(*cur_++);
    if (!refill()) return -1;
    return static_cast<unsigned char>(*cur_++);
  }
  // Gives back the character just read by get().
  void unget() {
    if (cur_ > begin_) --cur_;
  }
  bool buffered() const { return cur_ < end_; }
  // The characters buffered from the current position on, for a reader that takes a run of
  // them at once; skip(n) then consumes n of them as n calls of get() would.
  const char* buffered_begin() const { return cur_; }
  const char* buffered_end() const { return end_; }
  void skip(size_t n) { cur_ += n; }

 protected:
  // Makes [cur_, end_) hold more characters; false at the end of the stream. The character
  // just before cur_ must stay valid so that unget() works across a refill.
  virtual bool refill() = 0;

  const char* begin_ = nullptr;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  TextInput* script_ = nullptr;
};

// What the token reader learned of a token that starts at one position of a script: where
// it ends, its kind and text. A script's text never changes, so this holds while it runs.
struct MemoToken {
  uint32_t end;   // offset after the token
  uint8_t kind;   // token kind
  uint8_t len;    // text length
  bool word;      // a word: array lookups still apply at every reading
  char text[25];  // the token's text
  void* meaning;  // what the reader made of the text, when it is an operation word
};

// A script file held whole in memory; positions are byte offsets, so a jump is one store.
class TextInput : public Input {
 public:

  // The token learned at offset, or nullptr.
  MemoToken* memo_at(size_t offset) {
    if (offset >= memo_index_.size() || memo_index_[offset] == 0) return nullptr;
    return &memo_[memo_index_[offset] - 1];
  }
  void remember(size_t offset, const MemoToken& token) {
    if (memo_index_.empty()) memo_index_.assign(text_.size() + 1, 0);
    if (offset >= memo_index_.size() || memo_index_[offset] != 0) return;
    memo_.push_back(token);
    memo_index_[offset] = static_cast<uint32_t>(memo_.size());
  }

  explicit TextInput(std::string text, std::string path = {})
      : text_(std::move(text)), path_(std::move(path)) {
    script_ = this;
    begin_ = cur_ = text_.data();
    end_ = text_.data() + text_.size();
  }
  TextInput(const TextInput&) = delete;  // the reader's pointers lead into this text
  TextInput& operator=(const TextInput&) = delete;
  // Reads a whole file as DOS text (platform/dos_text.h); false when it cannot be opened.
  static bool load(const std::string& path, std::string& text);

  const std::string& text() const { return text_; }
  const std::string& path() const { return path_; }
  size_t offset() const { return static_cast<size_t>(cur_ - begin_); }
  void seek(size_t offset) {
    const char* to = begin_ + (offset < text_.size() ? offset : text_.size());
    if (to < cur_) rereading_ = true;
    cur_ = to;
  }
  // A seek for a reader that knows offset lies in the text and the script rereads already.
  void move_to(size_t offset) { cur_ = begin_ + offset; }
  bool at(size_t offset) const { return cur_ == begin_ + offset; }
  // The script has jumped back: some of its text will be read again, and what the reader
  // learns of it pays off.
  bool rereading() const { return rereading_; }

 protected:
  bool refill() override { return false; }

 private:
  std::string text_;
  std::string path_;
  bool rereading_ = false;
  std::vector<uint32_t> memo_index_;  // offset -> 1 + index into memo_, 0 = not learned
  std::vector<MemoToken> memo_;
};

}  // namespace daq
