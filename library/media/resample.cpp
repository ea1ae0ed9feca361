// The resampler. A line of n values grows to m > n by cubic interpolation through
// the four nearest values (weights in 2^20ths) and shrinks to m ≤ n by averaging
// the source it covers (shares of a source value in 2^18ths). The weights depend
// only on n and m, so they are worked out once for all the rows or columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "library/media/filters.h"

namespace pola::media {

namespace {

constexpr int64_t kOne = int64_t{1} << 20;    // weight 1 when enlarging
constexpr int64_t kShare = int64_t{1} << 18;  // a whole source value when reducing

class LinePlan {
  public:
    LinePlan(int count, int newCount) : count_(count), newCount_(newCount) {
        if (newCount > count)
            planEnlarging();
        else
            planReducing();
    }

    void apply(const uint8_t* source, int step, uint8_t* target, int newStep) const {
        auto at = [&](int64_t i) { return static_cast<int64_t>(source[i * step]); };
        if (newCount_ > count_) {
            for (int d = 0; d < newCount_; ++d) {
                int64_t sum = kOne / 2;
                for (int k = 0; k < 4; ++k) {
                    const int64_t i = std::clamp<int64_t>(first_[d] + k, 0, count_ - 1);
                    sum += weights_[d * 4 + k] * at(i);
                }
                sum = std::clamp<int64_t>(sum, 0, 255 * kOne);
                target[static_cast<size_t>(d) * newStep] = static_cast<uint8_t>(sum >> 20);
            }
            return;
        }
        for (int j = 0; j < newCount_; ++j) {
            const int64_t from = first_[j], to = first_[j + 1];
            int64_t sum = kShare / 2;
            if (share_[j] != kShare) sum += at(from) * (kShare - share_[j]);
            for (int64_t i = from + 1; i < to; ++i) sum += kShare * at(i);
            if (share_[j + 1] != 0) sum += at(std::min<int64_t>(to, count_ - 1)) * share_[j + 1];
            // Kept within a byte whatever the rounding of the scale and the shares.
            const int64_t value = std::min<int64_t>((sum * scale_) >> 40, 255);
            target[static_cast<size_t>(j) * newStep] = static_cast<uint8_t>(value);
        }
    }

  private:
    // Destination d sits at p = (n − 1) d / (m − 1) in the source; the nodes are the
    // source values trunc(p) − 1 … trunc(p) + 2, at 0 … 3, and p at x = frac(p) + 1.
    void planEnlarging() {
        first_.resize(newCount_);
        weights_.resize(static_cast<size_t>(newCount_) * 4);
        for (int d = 0; d < newCount_; ++d) {
            const double p = static_cast<double>(count_ - 1) * d / (newCount_ - 1);
            const double whole = std::trunc(p);
            const double x = p - whole + 1;
            const double l[4] = {-(x - 1) * (x - 2) * (x - 3) / 6, x * (x - 2) * (x - 3) / 2,
                                 -x * (x - 1) * (x - 3) / 2, x * (x - 1) * (x - 2) / 6};
            first_[d] = static_cast<int64_t>(whole) - 1;
            for (int k = 0; k < 4; ++k)
                weights_[d * 4 + k] = static_cast<int64_t>(l[k] * static_cast<double>(kOne) + 0.5);
        }
    }

    // Destination j covers the source from q_j = n j / m to q_(j+1): first_[j] is
    // trunc(q_j) and share_[j] the fraction of that value lying before q_j.
    void planReducing() {
        first_.resize(newCount_ + 1);
        share_.resize(newCount_ + 1);
        for (int j = 0; j <= newCount_; ++j) {
            const double q = static_cast<double>(count_) * j / newCount_;
            const double whole = std::trunc(q);
            first_[j] = static_cast<int64_t>(whole);
            share_[j] = static_cast<int64_t>((q - whole) * static_cast<double>(kShare) + 0.5);
        }
        scale_ = static_cast<int64_t>(4194304.0 * newCount_ / count_ + 0.5);  // 2^22 m / n
    }

    int count_;
    int newCount_;
    std::vector<int64_t> first_;
    std::vector<int64_t> weights_;
    std::vector<int64_t> share_;
    int64_t scale_ = 0;
};

}  // namespace

void resampleLine(const uint8_t* source, int count, int step, uint8_t* target, int newCount,
                  int newStep) {
    if (count < 1 || newCount < 1) return;
    LinePlan(count, newCount).apply(source, step, target, newStep);
}

bool resize(Picture& picture, int width, int height) {
    if (width < 1 || height < 1 || width > Picture::kMaxSide || height > Picture::kMaxSide)
        return false;
    if (picture.empty()) return true;
    if (width != picture.width()) {
        const LinePlan plan(picture.width(), width);
        Picture rows(width, picture.height());
        for (int y = 0; y < picture.height(); ++y)
            for (int c = 0; c < 3; ++c) plan.apply(picture.row(y) + c, 4, rows.row(y) + c, 4);
        picture = std::move(rows);
    }
    if (height != picture.height()) {
        const LinePlan plan(picture.height(), height);
        Picture columns(picture.width(), height);
        for (int x = 0; x < picture.width(); ++x)
            for (int c = 0; c < 3; ++c)
                plan.apply(picture.at(x, 0) + c, picture.stride(), columns.at(x, 0) + c,
                           columns.stride());
        picture = std::move(columns);
    }
    return true;
}

}  // namespace pola::media
