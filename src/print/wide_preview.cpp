#include "print/wide_preview.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "geometry/tile_numbers.h"
#include "platform/signals.h"
#include "print/g4_decode.h"
#include "print/png_encode.h"
#include "print/preview.h"

namespace {

// The counts held at once (their block on each column of tiles as much again), and the pixel rows of the poster decoded for one
// band (a band takes at least one row of cells, of up to 255 pixel rows).
constexpr std::size_t kCountBytes = std::size_t{1} << 20;
constexpr long kBandRows = 256;
// A band's cells are turned into grey in pieces of at least this many
// columns.
constexpr int kLeastGreyColumns = 1024;
// Bands compressed at once.
constexpr int kBandsAtOnce = 8;

// Pieces of one kind of work, numbered 0 to count - 1, taken by the pool's
// workers and by the caller, who waits for the last.
class Pieces : public WorkSource {
public:
    // Starts `count` pieces of `job`; the ones before must be done.
    void start(int count, std::function<void(int)> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        count_ = count;
        next_ = done_ = 0;
    }
    // Takes pieces until none is left, then waits for those in hand.
    void finish() {
        while (run_one()) {
        }
        std::unique_lock<std::mutex> lock(mutex_);
        all_done_.wait(lock, [this] { return done_ == count_; });
    }
    bool run_one() override {
        int piece;
        const std::function<void(int)> *job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (next_ >= count_) return false;
            piece = next_++;
            job = &job_;
        }
        (*job)(piece);
        std::lock_guard<std::mutex> lock(mutex_);
        if (++done_ == count_) all_done_.notify_all();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable all_done_;
    std::function<void(int)> job_;
    int count_ = 0, next_ = 0, done_ = 0;
};

// What one column of tiles keeps from band to band: the codes of its tile
// in the row of tiles in hand and their decoder, the block of the band's
// counts, and what went wrong (an errno, ENOMEM for memory).
struct Column {
    int row = -1;
    std::vector<uint8_t> codes;
    std::unique_ptr<G4Decoder> decoder;
    PreviewCounts::Block block;
    int error = 0;
};

// The rows of cells first to end - 1, and the grey they become.
struct Band {
    int first = 0, end = 0;
    BandedGreyPng::Band png;
};

class WidePreview {
public:
    WidePreview(const PosterLayout &l, const EncodedTiles &tiles, WorkPool *pool)
        : l_(l), tiles_(tiles), pool_(pool), size_(png_preview_size(l)),
          counts_(l, size_, static_cast<int>(std::clamp<std::size_t>(
                                kCountBytes / (2 * static_cast<std::size_t>(size_.width)), 1,
                                static_cast<std::size_t>(size_.height)))),
          columns_(static_cast<std::size_t>(l.n)) {
        if (pool_) pool_->add(pieces_, work_rank::kHeld);
    }
    ~WidePreview() {
        if (pool_) pool_->remove(pieces_);
    }

    // A few bands at a time: each counted and made grey on every core, one
    // after another, then all compressed at once, then written in order.
    int write(std::FILE *out) {
        BandedGreyPng png(size_.width, size_.height, out);
        std::vector<Band> bands(static_cast<std::size_t>(kBandsAtOnce));
        for (int first = 0; first < size_.height;) {
            int count = 0;
            for (; count < kBandsAtOnce && first < size_.height; ++count) {
                Band &band = bands[static_cast<std::size_t>(count)];
                first = next_band(first, band);
                start_counting(band);
                pieces_.finish();
                if (const int error = column_error()) return error;
                // A stop or a first Ctrl-C drops the printed poster (the
                // printer's finish): it need not wait for the rest of this one.
                if (stop_or_interrupt_asked()) return ECANCELED;
                to_grey(band);
            }
            const bool ends = first >= size_.height;
            pieces_.start(count, [&bands, count, ends](int k) {
                BandedGreyPng::compress(bands[static_cast<std::size_t>(k)].png, ends && k == count - 1);
            });
            if (pool_) pool_->offer();
            pieces_.finish();
            for (int k = 0; k < count; ++k)
                if (!png.write(bands[static_cast<std::size_t>(k)].png)) return png.finish();
        }
        return png.finish();
    }

private:
    // The band from row `first` of cells: as many rows as are held and fit
    // in kBandRows pixel rows, at least one; returns its end.
    int next_band(int first, Band &band) {
        int end = first + 1;
        while (end < size_.height && end - first < counts_.rows_held() &&
               counts_.row_start(end + 1) - counts_.row_start(first) <= kBandRows)
            ++end;
        band.first = first;
        band.end = end;
        return end;
    }

    void start_counting(const Band &band) {
        pieces_.start(l_.n, [this, &band](int column) { count_column(band, column); });
        if (pool_) pool_->offer();
    }

    // The band's rows of one column of tiles, decoded and counted into its
    // block; pixel rows of two rows of tiles when the band crosses them.
    void count_column(const Band &band, int column) {
        Column &c = columns_[static_cast<std::size_t>(column)];
        if (c.error) return;
        try {
            thread_local TilePicture rows;
            thread_local PreviewCounts::Block part;
            rows.width = l_.tile_width;
            c.block.ink.clear();
            c.block.height = 0;
            for (long y = counts_.row_start(band.first), stop = counts_.row_start(band.end); y < stop;) {
                const int row = static_cast<int>(y / l_.tile_height);
                if (row != c.row && !take_tile(c, column, row)) return;
                const long top = static_cast<long>(row) * l_.tile_height;
                const int first_row = static_cast<int>(y - top);
                const int end_row = static_cast<int>(std::min(stop, top + l_.tile_height) - top);
                rows.height = end_row - first_row;
                rows.bits.resize(rows.row_bytes() * static_cast<std::size_t>(rows.height));
                for (int r = 0; r < rows.height; ++r)
                    if (!c.decoder->next_row(rows.row(r))) {
                        c.error = EIO;
                        return;
                    }
                counts_.count_rows(rows.bits.data(), rows.row_bytes(), rows.width, column, row, first_row, end_row,
                                   part);
                merge(c.block, part);
                y = top + end_row;
            }
        } catch (const std::bad_alloc &) {
            c.error = ENOMEM;
        }
    }

    // `part` (rows below those of `block`, or sharing its last) into `block`.
    static void merge(PreviewCounts::Block &block, const PreviewCounts::Block &part) {
        if (block.height == 0) {
            block = part;
            return;
        }
        const int end = part.y + part.height;
        const std::size_t width = static_cast<std::size_t>(block.width);
        block.ink.resize(width * static_cast<std::size_t>(end - block.y), 0);
        for (int y = part.y; y < end; ++y)
            for (std::size_t x = 0; x < width; ++x)
                block.ink[static_cast<std::size_t>(y - block.y) * width + x] =
                    static_cast<uint16_t>(block.ink[static_cast<std::size_t>(y - block.y) * width + x] +
                                          part.ink[static_cast<std::size_t>(y - part.y) * width + x]);
        block.height = end - block.y;
    }

    bool take_tile(Column &c, int column, int row) {
        c.row = row;
        int error = 0;
        if (!tiles_.read(tile_number(l_.n, column, row), c.codes, error)) {
            c.error = error ? error : EIO;
            return false;
        }
        c.decoder = std::make_unique<G4Decoder>(c.codes.data(), c.codes.size(), l_.tile_width);
        return true;
    }

    int column_error() const {
        for (const Column &c : columns_)
            if (c.error) return c.error;
        return 0;
    }

    // The band's counts added and turned into grey, a range of cell columns
    // a piece.
    void to_grey(Band &band) {
        counts_.hold_rows(band.first);
        uint8_t *grey = band.png.rows(size_.width, band.end - band.first);
        const int pieces = std::max(1, std::min(4 * l_.n, size_.width / kLeastGreyColumns));
        pieces_.start(pieces, [this, &band, grey, pieces](int piece) {
            const int x0 = static_cast<int>(static_cast<long>(size_.width) * piece / pieces);
            const int x1 = static_cast<int>(static_cast<long>(size_.width) * (piece + 1) / pieces);
            for (const Column &c : columns_) counts_.add(c.block, x0, x1);
            counts_.grey_rows(band.first, band.end, x0, x1, grey + x0, static_cast<std::size_t>(size_.width) + 1);
        });
        if (pool_) pool_->offer();
        pieces_.finish();
    }

    const PosterLayout &l_;
    const EncodedTiles &tiles_;
    WorkPool *pool_;
    PreviewSize size_;
    PreviewCounts counts_;
    std::vector<Column> columns_;
    Pieces pieces_;
};

}  // namespace

int write_wide_preview(const PosterLayout &l, const EncodedTiles &tiles, std::FILE *out, WorkPool *pool) {
    WidePreview preview(l, tiles, pool);
    return preview.write(out);
}
