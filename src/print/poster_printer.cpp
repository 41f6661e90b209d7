#include "print/poster_printer.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "geometry/tile_files.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/output_set.h"
#include "platform/signals.h"
#include "platform/signal_block.h"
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

// The files being written, each under its temporary name, until they take
// the place of the earlier ones all together (platform/output_set.h).
struct Outputs {
    OutputSet set;

    std::FILE *open(const std::string &name) {
        std::FILE *file = set.open(name);
        if (!file) failed(name, errno);
        return file;
    }
    // Nothing that was not renamed is left; the earlier files stand.
    [[noreturn]] void failed(const std::string &name, int error) {
        set.discard();
        fail_write(name.c_str(), error);
    }
    // True once every file is the new one.  A stop signal that came during
    // the renames ends the run (every name as it was); the first Ctrl-C
    // returns false: no file of the printed poster was replaced.
    bool commit() {
        const OutputSet::Result r = set.commit();
        if (r.ok) return true;
        if (r.stopped) {
            exit_if_stop_requested();
            return false;
        }
        fail_write_kept(r.name.c_str(), r.error);
    }
};

}  // namespace

struct PosterPrinter::Impl {
    PosterLayout layout;
    const TileSource &tiles;
    PrintFiles files;
    PageSpool spool;
    PreviewCounts counts;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<int> queue;
    int busy = 0;
    bool stopping = false;
    std::vector<bool> added;
    // The first tile that could not be had, or memory that could not.
    std::string refusal;
    bool out_of_memory = false;
    std::vector<std::thread> workers;
    Impl(const PosterLayout &l, const TileSource &t, const PrintFiles &f)
        : layout(l), tiles(t), files(f), spool(directory_of(f.pdf)), counts(l),
          added(static_cast<std::size_t>(l.n * l.n)) {}

    // What a worker keeps from tile to tile, so that its memory is had once.
    struct Scratch {
        TilePicture picture;
        std::vector<uint8_t> g4;
    };
    // Without workers (the system gave none) the tiles are encoded as they
    // are added, on the caller's thread.
    Scratch own_scratch;

    void work();
    void encode(int number, Scratch &scratch);
    void stop();
};

void PosterPrinter::Impl::work() {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        const int number = queue.front();
        queue.pop_front();
        const bool failed = !refusal.empty() || out_of_memory;
        if (failed) continue;
        ++busy;
        lock.unlock();
        encode(number, scratch);
        lock.lock();
        --busy;
        wake.notify_all();
    }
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

void PosterPrinter::Impl::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread &t : workers) t.join();
    workers.clear();
}

PosterPrinter::PosterPrinter(const PosterLayout &layout, const TileSource &tiles, const PrintFiles &files,
                             int threads)
    : impl_(std::make_unique<Impl>(layout, tiles, files)) {
    const int count = std::max(1, std::min(threads, layout.n * layout.n));
    // Workers leave signals to the main thread.
    SignalsBlocked blocked;
    for (int k = 0; k < count; ++k) {
        try {
            impl_->workers.emplace_back([this] { impl_->work(); });
        } catch (const std::system_error &) {
            break;  // fewer workers, or none: add_tile then encodes itself
        }
    }
}

PosterPrinter::~PosterPrinter() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->queue.clear();
    }
    impl_->stop();
}

void PosterPrinter::add_tile(int number) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (number < 0 || number >= impl_->layout.n * impl_->layout.n || impl_->added[number]) return;
        impl_->added[number] = true;
        if (!impl_->workers.empty()) impl_->queue.push_back(number);
    }
    if (impl_->workers.empty()) {
        if (impl_->refusal.empty() && !impl_->out_of_memory) impl_->encode(number, impl_->own_scratch);
        return;
    }
    impl_->wake.notify_one();
}

PrintedPoster PosterPrinter::finish() {
    Impl &m = *impl_;
    m.stop();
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
    PrintedPoster printed;
    printed.cut_short = !out.commit();
    printed.n = m.layout.n;
    printed.files = m.files;
    printed.layout = m.layout;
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
