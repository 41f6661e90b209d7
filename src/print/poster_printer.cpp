#include "print/poster_printer.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "geometry/tile_files.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/output_file.h"
#include "print/g4_encode.h"
#include "print/page_spool.h"
#include "print/pdf_document.h"
#include "print/png_encode.h"
#include "print/preview.h"
#include "print/tile_bitmaps.h"

namespace {

// What a failed allocation of the printed poster names.
constexpr const char kPrintedPosterWhat[] = "le poster imprimé (poster.pdf et poster.png)";

std::string directory_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The files being written, each under its temporary name until all are whole.
struct Outputs {
    std::vector<std::unique_ptr<OutputFile>> files;

    std::FILE *open(const std::string &name) {
        files.push_back(std::make_unique<OutputFile>());
        if (!files.back()->open(name)) failed(name, errno);
        return files.back()->stream();
    }
    // Nothing that was not renamed is left.
    [[noreturn]] void failed(const std::string &name, int error) {
        for (auto &f : files) f->discard();
        fail_write(name.c_str(), error);
    }
    void commit() {
        for (auto &f : files)
            if (std::fflush(f->stream()) != 0) failed(f->name(), errno);
        for (auto &f : files) {
            const std::string name = f->name();
            if (const int error = f->commit()) failed(name, error);
        }
    }
};

}  // namespace

// At most this many tiles are worked on at once, each holding its picture
// (3.8 MB for a page of the poster) and its Group 4 bytes.
constexpr int kPagesInFlight = 3;

struct PosterPrinter::Impl : WorkSource {
    PosterLayout layout;
    const TileSource &tiles;
    PrintFiles files;
    WorkPool &pool;
    PageSpool spool;
    PreviewCounts counts;

    std::mutex mutex;
    std::condition_variable progress;  // a tile is done
    std::deque<int> queue;
    int busy = 0;
    std::vector<bool> added;
    // The first tile that could not be had, or memory that could not.
    std::string refusal;
    bool out_of_memory = false;
    Impl(const PosterLayout &l, const TileSource &t, const PrintFiles &f, WorkPool &p)
        : layout(l), tiles(t), files(f), pool(p), spool(directory_of(f.pdf)), counts(l),
          added(static_cast<std::size_t>(l.n * l.n)) {}

    // What a tile in hand takes, so that its memory is had once.
    struct Scratch {
        TilePicture picture;
        std::vector<uint8_t> g4;
    };
    std::vector<std::unique_ptr<Scratch>> scratch;  // those not in hand

    bool run_one() override;
    void encode(int number, Scratch &scratch);
    bool failed() const { return !refusal.empty() || out_of_memory; }
};

bool PosterPrinter::Impl::run_one() {
    int number;
    std::unique_ptr<Scratch> mine;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failed()) queue.clear();
        if (queue.empty() || busy >= kPagesInFlight) return false;
        number = queue.front();
        queue.pop_front();
        ++busy;
        if (!scratch.empty()) {
            mine = std::move(scratch.back());
            scratch.pop_back();
        }
    }
    if (!mine) mine.reset(new (std::nothrow) Scratch);
    if (mine) {
        encode(number, *mine);
    } else {
        std::lock_guard<std::mutex> lock(mutex);
        out_of_memory = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        --busy;
        if (mine) scratch.push_back(std::move(mine));
    }
    progress.notify_all();
    pool.offer();
    return true;
}

// One tile, from its source to the spool and the preview's counts.
void PosterPrinter::Impl::encode(int number, Scratch &scratch) {
    try {
        const TilePlace place = place_of_tile(layout, number);
        std::string message;
        if (!tiles.load(number, scratch.picture, message)) {
            std::lock_guard<std::mutex> lock(mutex);
            if (refusal.empty()) refusal = message;
            return;
        }
        if (!encode_g4(scratch.picture, scratch.g4)) throw std::bad_alloc();
        const PreviewCounts::Block block = counts.count(scratch.picture, place.column, place.row);
        // A failed store is kept by the spool and reported by finish.
        spool.store(number, scratch.g4);
        std::lock_guard<std::mutex> lock(mutex);
        counts.add(block);
    } catch (const std::bad_alloc &) {
        std::lock_guard<std::mutex> lock(mutex);
        out_of_memory = true;
    }
}

PosterPrinter::PosterPrinter(const PosterLayout &layout, const TileSource &tiles, const PrintFiles &files,
                             WorkPool &pool)
    : impl_(std::make_unique<Impl>(layout, tiles, files, pool)) {
    pool.add(*impl_, work_rank::kHeld);
}

PosterPrinter::~PosterPrinter() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->queue.clear();
    }
    impl_->pool.remove(*impl_);
}

void PosterPrinter::add_tile(int number) {
    Impl &m = *impl_;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (number < 0 || number >= m.layout.n * m.layout.n || m.added[number]) return;
        m.added[number] = true;
        m.queue.push_back(number);
    }
    m.pool.offer();
    // Without workers the caller encodes the tile, now.
    if (m.pool.active_workers() == 0)
        while (m.run_one()) {
        }
}

PrintedPoster PosterPrinter::finish() {
    Impl &m = *impl_;
    // Every tile added is encoded, the caller helping.
    for (;;) {
        if (m.pool.help(work_rank::kHeld)) continue;
        std::unique_lock<std::mutex> lock(m.mutex);
        if (m.busy == 0 && (m.queue.empty() || m.failed())) break;
        m.progress.wait_for(lock, std::chrono::milliseconds(5));
    }
    m.pool.remove(m);
    if (m.out_of_memory) fail_no_memory(kPrintedPosterWhat);
    if (!m.refusal.empty()) fail(kExitTileRefused, "%s", m.refusal.c_str());
    for (int number = 0; number < m.layout.n * m.layout.n; ++number)
        if (!m.added[number])
            fail(kExitTileRefused, "Page '%s' absente du poster", tile_file_name(number).c_str());
    if (m.spool.error()) fail_write(m.files.pdf.c_str(), m.spool.error());

    // The preview's PNG is made first: the map reuses its compressed rows.
    const PreviewSize size = m.counts.size();
    const std::vector<uint8_t> png = encode_png_grey(m.counts.grey(), size.width, size.height);
    if (png.empty()) fail_no_memory(kPrintedPosterWhat);
    Outputs out;
    if (!m.files.pdf.empty()) {
        std::FILE *pdf = out.open(m.files.pdf);
        if (const int error = write_poster_pdf(m.layout, m.spool, png_image_data(png), pdf))
            out.failed(m.files.pdf, error);
    }
    if (!m.files.png.empty()) {
        std::FILE *file = out.open(m.files.png);
        if (std::fwrite(png.data(), 1, png.size(), file) != png.size()) out.failed(m.files.png, errno);
    }
    if (!m.files.single_sheet.empty()) {
        std::FILE *sheet = out.open(m.files.single_sheet);
        if (const int error = write_single_sheet_pdf(m.layout, m.spool, sheet))
            out.failed(m.files.single_sheet, error);
    }
    out.commit();
    PrintedPoster printed;
    printed.n = m.layout.n;
    printed.files = m.files;
    return printed;
}

PrintFiles print_files_in(const std::string &directory, bool single_sheet) {
    const std::string prefix = directory.empty() || directory == "." ? "" : directory + "/";
    PrintFiles f;
    f.pdf = prefix + "poster.pdf";
    f.png = prefix + "poster.png";
    if (single_sheet) f.single_sheet = prefix + "poster-grand-format.pdf";
    return f;
}
