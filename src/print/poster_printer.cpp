#include "print/poster_printer.h"

#include <algorithm>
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

// At most this many tiles are in hand at once, each holding its picture
// (3.8 MB for a page of the poster) and its Group 4 bytes.
constexpr int kPagesInHand = 3;

// A page is coded and counted in up to this many bands, each a piece of
// work of its own, so that the last page does not keep one core busy while
// the others wait.  The bands' Group 4 joins into the page's one stream,
// byte for byte what coding it whole gives (g4_encode.h).
constexpr int kMostBands = 16;

// A tile added and not yet in hand: its number, and what makes its picture
// when it is not to be loaded from the source.
struct Pending {
    int number;
    std::unique_ptr<const PictureRows> rows;
};

// A tile in hand: its picture is loaded whole, or each band's rows are made
// where the band is coded; its bands are coded and counted, then their codes
// are joined and kept in the spool.
struct Page {
    enum class Stage { free, loading, bands };
    Stage stage = Stage::free;
    int number = -1;
    long order = 0;  // when it was taken: older pages go first
    TilePicture picture;                      // loaded whole; or only its size, when `rows` make it
    std::unique_ptr<const PictureRows> rows;  // what makes each band's rows, or null
    int band_count = 0, next_band = 0, bands_done = 0;
    std::vector<G4Band> bands;
    std::vector<PreviewCounts::Block> blocks;
    std::vector<uint8_t> g4;  // the page's joined Group 4

    // The rows of band `band`.
    int band_start(int band) const {
        return static_cast<int>(static_cast<long>(picture.height) * band / band_count);
    }
};

// The preview's rows go to its PNG's compressor this many at a time, as they
// become final: one piece of work of the pool after another.
constexpr int kPreviewRowsAtATime = 32;

struct PosterPrinter::Impl : WorkSource {
    PosterLayout layout;
    const TileSource &tiles;
    PrintFiles files;
    WorkPool &pool;
    PageSpool spool;
    PreviewCounts counts;

    std::mutex mutex;
    std::condition_variable progress;  // a page is done
    std::deque<Pending> queue;         // tiles added and not yet taken
    Page pages[kPagesInHand];
    long taken = 0;
    std::vector<bool> added;
    // The first tile that could not be had, or memory that could not.
    std::string refusal;
    bool out_of_memory = false;

    // The preview's PNG, its rows compressed in order as they become final.
    struct Compressor : WorkSource {
        Impl &m;
        GreyPng png;
        std::vector<uint8_t> rows;  // the grey of the rows in hand
        int written = 0;            // rows compressed
        bool busy = false;          // a thread is compressing
        explicit Compressor(Impl &owner)
            : m(owner), png(owner.counts.size().width, owner.counts.size().height) {}
        bool run_one() override { return m.compress_rows(); }
    } compressor{*this};

    Impl(const PosterLayout &l, const TileSource &t, const PrintFiles &f, WorkPool &p)
        : layout(l), tiles(t), files(f), pool(p), spool(directory_of(f.pdf)), counts(l),
          added(static_cast<std::size_t>(l.n * l.n)) {}

    bool run_one() override;
    bool compress_rows();
    void load(Page &page);
    void code_band(Page &page, int band);
    void page_done(Page &page);
    bool failed() const { return !refusal.empty() || out_of_memory; }
    bool idle() const {
        for (const Page &p : pages)
            if (p.stage != Page::Stage::free) return false;
        if (failed()) return !compressor.busy;
        return queue.empty() && !compressor.busy && compressor.written == counts.final_rows();
    }
    void note_no_memory() {
        std::lock_guard<std::mutex> lock(mutex);
        out_of_memory = true;
    }
};

// A band of the oldest page that has one, or else the next tile taken in
// hand.
bool PosterPrinter::Impl::run_one() {
    std::unique_lock<std::mutex> lock(mutex);
    Page *oldest = nullptr;
    for (Page &p : pages)
        if (p.stage == Page::Stage::bands && p.next_band < p.band_count && (!oldest || p.order < oldest->order))
            oldest = &p;
    if (oldest) {
        const int band = oldest->next_band++;
        lock.unlock();
        code_band(*oldest, band);
        return true;
    }
    if (failed()) queue.clear();
    if (queue.empty()) return false;
    for (Page &p : pages) {
        if (p.stage != Page::Stage::free) continue;
        p.stage = Page::Stage::loading;
        p.number = queue.front().number;
        p.rows = std::move(queue.front().rows);
        p.order = taken++;
        queue.pop_front();
        lock.unlock();
        load(p);
        return true;
    }
    return false;
}

// The tile's picture from its source, or only its size when its rows are
// made band by band; then its bands.
void PosterPrinter::Impl::load(Page &page) {
    std::string message;
    bool loaded = false;
    try {
        if (page.rows) {
            page.picture.width = page.rows->width();
            page.picture.height = page.rows->height();
            loaded = true;
        } else {
            loaded = tiles.load(page.number, page.picture, message);
        }
        if (loaded) {
            // As many bands as there are workers to take them, and more,
            // so that a band of dense drawing holds up no one.
            page.band_count = std::max(1, std::min({kMostBands, 2 * pool.active_workers(), page.picture.height}));
            page.bands.resize(static_cast<std::size_t>(page.band_count));
            page.blocks.resize(static_cast<std::size_t>(page.band_count));
        }
    } catch (const std::bad_alloc &) {
        loaded = false;
        note_no_memory();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!loaded && refusal.empty() && !message.empty()) refusal = message;
        page.next_band = page.bands_done = 0;
        page.stage = loaded ? Page::Stage::bands : Page::Stage::free;
        if (!loaded) page.rows.reset();
    }
    if (!loaded) progress.notify_all();
    pool.offer();
}

// One band: its Group 4 codes and its counts in the preview.  A band whose
// rows are made here has them made into memory of this thread's, with the
// row above, which its codes refer to: while they are at hand in the cache.
void PosterPrinter::Impl::code_band(Page &page, int band) {
    const int first = page.band_start(band), end = page.band_start(band + 1);
    const TilePlace place = place_of_tile(layout, page.number);
    PreviewCounts::Block &block = page.blocks[static_cast<std::size_t>(band)];
    G4Band &codes = page.bands[static_cast<std::size_t>(band)];
    bool counted = false;
    try {
        const TilePicture *picture = &page.picture;
        int from = first;  // the band's first row in `*picture`
        thread_local TilePicture made;
        if (page.rows) {
            const int above = first > 0 ? 1 : 0;
            made.width = page.picture.width;
            made.height = end - first + above;
            made.bits.resize(made.row_bytes() * static_cast<std::size_t>(made.height));
            page.rows->make(made.bits.data(), first - above, end);
            picture = &made;
            from = above;
        }
        if (!encode_g4_band(*picture, from, from + end - first, codes)) throw std::bad_alloc();
        counts.count_rows(picture->row(from), picture->row_bytes(), picture->width, place.column, place.row, first,
                          end, block);
        counted = true;
    } catch (const std::bad_alloc &) {
        note_no_memory();
    }
    bool last;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (counted) counts.add(block);
        last = ++page.bands_done == page.band_count;
    }
    if (last) page_done(page);
}

// The preview's rows that have become final, a few at a time.
bool PosterPrinter::Impl::compress_rows() {
    int first, end;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (compressor.busy || out_of_memory || compressor.written >= counts.final_rows()) return false;
        compressor.busy = true;
        first = compressor.written;
        end = std::min(counts.final_rows(), first + kPreviewRowsAtATime);
    }
    const std::size_t width = static_cast<std::size_t>(counts.size().width);
    bool compressed = false;
    try {
        compressor.rows.resize(width * static_cast<std::size_t>(end - first));
        counts.grey_rows(first, end, compressor.rows.data());
        compressed = compressor.png.add_rows(compressor.rows.data(), end - first);
    } catch (const std::bad_alloc &) {
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        compressor.written = end;
        compressor.busy = false;
        if (!compressed) out_of_memory = true;
    }
    progress.notify_all();
    return true;
}

// The page's bands joined into its Group 4, kept in the spool; the page is
// free for the next tile.
void PosterPrinter::Impl::page_done(Page &page) {
    bool no_memory = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        no_memory = out_of_memory;
    }
    if (!no_memory) {
        if (join_g4_bands(page.bands.data(), page.band_count, page.g4))
            // A failed store is kept by the spool and reported by finish.
            spool.store(page.number, page.g4);
        else
            note_no_memory();
    }
    std::unique_ptr<const PictureRows> made;  // let go of outside the lock
    {
        std::lock_guard<std::mutex> lock(mutex);
        const TilePlace place = place_of_tile(layout, page.number);
        counts.tile_counted(place.column, place.row);
        made = std::move(page.rows);
        page.stage = Page::Stage::free;
    }
    progress.notify_all();
    pool.offer();
}

PosterPrinter::PosterPrinter(const PosterLayout &layout, const TileSource &tiles, const PrintFiles &files,
                             WorkPool &pool)
    : impl_(std::make_unique<Impl>(layout, tiles, files, pool)) {
    pool.add(impl_->compressor, work_rank::kInOrder);
    pool.add(*impl_, work_rank::kHeld);
}

PosterPrinter::~PosterPrinter() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->queue.clear();
    }
    impl_->pool.remove(*impl_);
    impl_->pool.remove(impl_->compressor);
}

void PosterPrinter::refuse_tile(const std::string &message) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->refusal.empty()) impl_->refusal = message;
    }
    impl_->progress.notify_all();
}

void PosterPrinter::add_tile(int number, std::unique_ptr<const PictureRows> rows) {
    Impl &m = *impl_;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (number < 0 || number >= m.layout.n * m.layout.n || m.added[number]) return;
        m.added[number] = true;
        m.queue.push_back(Pending{number, std::move(rows)});
    }
    m.pool.offer();
    // Without workers the caller does the tile's work, now.
    if (m.pool.active_workers() == 0)
        while (m.pool.help(work_rank::kHeld)) {
        }
}

PrintedPoster PosterPrinter::finish() {
    Impl &m = *impl_;
    // Every tile added is done, the caller helping.
    for (;;) {
        if (m.pool.help(work_rank::kHeld)) continue;
        std::unique_lock<std::mutex> lock(m.mutex);
        if (m.idle()) break;
        m.progress.wait_for(lock, std::chrono::milliseconds(5));
    }
    m.pool.remove(m);
    m.pool.remove(m.compressor);
    // What the pages and the preview held goes back on a worker, and the
    // workers end while the files are written: the pool has no more work.
    try {
        m.pool.let_go(std::make_shared<PreviewCounts>(std::move(m.counts)));
        auto pages = std::make_shared<std::vector<Page>>();
        for (Page &page : m.pages) pages->push_back(std::move(page));
        m.pool.let_go(std::move(pages));
    } catch (const std::bad_alloc &) {
        // Then they go back with the printer.
    }
    m.pool.wind_down();
    if (m.out_of_memory) fail_no_memory(kPrintedPosterWhat);
    if (!m.refusal.empty()) fail(kExitTileRefused, "%s", m.refusal.c_str());
    for (int number = 0; number < m.layout.n * m.layout.n; ++number)
        if (!m.added[number])
            fail(kExitTileRefused, "Page '%s' absente du poster", tile_file_name(number).c_str());
    if (m.spool.error()) fail_write(m.files.pdf.c_str(), m.spool.error());

    // The preview's PNG comes first: the map reuses its compressed rows.
    const std::vector<uint8_t> png = m.compressor.png.finish();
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
