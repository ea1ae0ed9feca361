// The platform's character converter (iconv), one descriptor per direction,
// opened once; every use starts from the initial state and never throws.
#pragma once
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace pola {

class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts; where the input is rejected, skip(offset) says how many bytes
    // to pass over and the substitute is written instead. A skip of kStop ends
    // the conversion and the result is then empty and stopped() true.
    static constexpr size_t kStop = static_cast<size_t>(-1);
    template <class Skip>
    std::string run(std::string_view in, std::string_view substitute, Skip skip) {
        std::string out;
        if (!ok()) return out;
        std::lock_guard<std::mutex> lock(mu_);
        stopped_ = false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() + in.size() / 2 + 16);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        size_t used = 0;
        for (;;) {
            char* dst = out.data() + used;
            size_t room = out.size() - used;
            size_t r = left ? iconv(cd_, &src, &left, &dst, &room)
                            : iconv(cd_, nullptr, nullptr, &dst, &room);
            int err = errno;
            used = dst - out.data();
            if (r != static_cast<size_t>(-1)) {
                if (left == 0) break;
                continue;
            }
            if (err == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            if (left == 0) break;  // nothing left to pass over
            // EILSEQ or EINVAL (a truncated sequence at the end)
            size_t at = src - in.data();
            size_t k = skip(at);
            if (k == kStop) {
                stopped_ = true;
                return {};
            }
            if (k == 0) k = 1;
            if (k > left) k = left;
            src += k;
            left -= k;
            if (out.size() - used < substitute.size()) out.resize(out.size() * 2 + 16);
            std::memcpy(out.data() + used, substitute.data(), substitute.size());
            used += substitute.size();
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

  private:
    iconv_t cd_;
    std::mutex mu_;
    bool stopped_ = false;

  public:
    bool stopped() const { return stopped_; }
};

}  // namespace pola
