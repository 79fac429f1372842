#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace solar {

/// A stream that writes through another stream's buffer (standard output) and keeps the
/// system's reason for the first write or flush that failed, which the other stream forgets:
/// a full disk, a closed descriptor and a reader that has gone are told apart by it. Writes
/// nothing more once one has failed.
class CheckedOutput final : public std::ostream {
 public:
  explicit CheckedOutput(std::ostream& target);

  bool Failed() const { return buffer_.failed; }
  /// The errno of the first failure; 0 where the target gave none (a string stream).
  int Error() const { return buffer_.error; }
  /// "cannot write to standard output: No space left on device", for the message.
  std::string Problem() const;

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(std::streambuf* target) : target_(target) {}
    bool failed = false;
    int error = 0;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    void Fail();
    std::streambuf* target_;
  };
  Buffer buffer_;
};

}  // namespace solar
