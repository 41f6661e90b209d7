#include "print/poster_printer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "geometry/tile_files.h"
#include "platform/address_reserve.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/signals.h"
#include "platform/test_pause.h"
#include "print/g4_encode.h"
#include "print/page_in_hand.h"
#include "print/page_spool.h"
#include "print/pdf_writers.h"
#include "print/png_encode.h"
#include "print/preview.h"
#include "print/printed_files.h"
#include "print/tile_bitmaps.h"
#include "print/wide_preview.h"

namespace {

// What a failed allocation of the printed poster names.
constexpr const char kPrintedPosterWhat[] = "le poster imprimé (poster.pdf et poster.png)";

std::string directory_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

// At most this many tiles are in hand at once, each holding its picture
// (3.8 MB for a page of the poster, unless it is made band by band) and its
// Group 4 bytes.
constexpr int kPagesInHand = 3;

// A tile added and not yet in hand: its number, and what makes its picture
// when it is not to be loaded from the source.
struct Pending {
    int number;
    std::unique_ptr<const PictureRows> rows;
};

using Page = PageInHand;

// The room kept free for a PDF's writing besides what the printer holds (its
// tiles' bytes one at a time, qpdf's objects).
constexpr std::size_t kRoomForAPdf = std::size_t{16} << 20;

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
    std::vector<bool> on_disk;                      // the tile's own page is written (tile_on_disk)
    std::map<int, std::vector<uint8_t>> held;       // coded pages waiting for theirs
    int storing = 0;                                // of them, going to the spool now
    std::vector<bool> in_spool;                     // the tile's Group 4 went to the spool
    // The last tile's Group 4, kept here instead (`kept_in_memory`).
    std::vector<uint8_t> last_tile;
    std::vector<std::string> digests;               // of each tile's Group 4, once coded
    bool closing = false;                           // the printer is being destroyed
    // The first tile that could not be had, or memory that could not.
    std::string refusal;
    bool out_of_memory = false;

    // The PDFs are written as the tiles are coded, each by a worker that
    // does other work while it waits for the next one; the PNG once every
    // tile is done and the preview compressed.  Without workers (or
    // under a limit on the address space) every file waits for the end.
    PrintedFiles outputs;
    bool outputs_ready = false, png_taken = false, png_finished = false;
    long files_ended = 0;  // writes of a file that ended, done or to be done again
    std::vector<uint8_t> png_file;  // the preview's PNG
    std::vector<uint8_t> png_data;  // its compressed rows, for the map
    // Whether a thread may find work of the compressor or of the writer: a
    // look without the lock, which every worker takes after every piece.
    // Each is set under the lock, before the offer, wherever such work may
    // appear, and cleared under the lock by a thread that found none.
    std::atomic<bool> rows_to_compress{false}, writer_may_act{true};
    // The same for the pages: a tile waits to be taken, or a page has bands
    // left (whose rows may have come meanwhile).
    std::atomic<bool> pages_may_act{false};
    bool pages_have_work() const {
        for (const Page &p : pages)
            if (p.stage == Page::Stage::bands && p.bands_left > 0) return true;
        if (queue.empty()) return false;
        for (const Page &p : pages)
            if (p.stage == Page::Stage::free) return true;
        return false;
    }
    struct Writer : WorkSource {
        Impl &m;
        explicit Writer(Impl &owner) : m(owner) {}
        bool run_one() override { return m.write_file(); }
    } writer{*this};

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

    // The tiles as the PDF writers read them: a read waits for its tile to
    // be coded, and takes its bytes from memory while they wait there for
    // the tile's page to reach the disk, from the spool afterwards.
    struct AwaitedTiles : EncodedTiles {
        Impl &m;
        explicit AwaitedTiles(Impl &owner) : m(owner) {}
        bool read(int number, std::vector<uint8_t> &bytes, int &error) const override {
            bool copied = false;
            if (!m.await_tile(number, bytes, copied)) {
                error = EAGAIN;
                return false;
            }
            return copied || m.spool.read(number, bytes, error);
        }
        std::string digest(int number) const override {
            std::lock_guard<std::mutex> lock(m.mutex);
            return m.digests[static_cast<std::size_t>(number)];
        }
    } awaited_tiles{*this};

    Impl(const PosterLayout &l, const TileSource &t, const PrintFiles &f, WorkPool &p)
        : layout(l), tiles(t), files(f), pool(p), spool(directory_of(f.pdf)), counts(l),
          added(static_cast<std::size_t>(l.n * l.n)), on_disk(static_cast<std::size_t>(l.n * l.n)),
          in_spool(static_cast<std::size_t>(l.n * l.n)), digests(static_cast<std::size_t>(l.n * l.n)),
          outputs(f.pdf, f.png, f.single_sheet) {}

    bool run_one() override;
    bool compress_rows();
    bool write_file();
    bool early_writing() const;
    bool await_tile(int number, std::vector<uint8_t> &bytes, bool &copied);
    bool is_last_tile(int number) const { return number == layout.n * layout.n - 1; }
    // Whether tile `number`'s Group 4 stays in memory rather than going to
    // the spool: the last tile's, when only the PDFs read the tiles again
    // (poster.png is the map's preview).  Its page on disk, the run is at
    // its end, which writing the spool would only put off.
    bool kept_in_memory(int number) const {
        return is_last_tile(number) && png_is_map_preview(layout);
    }
    // Tile `number`'s coded bytes, whose page is on disk, to the spool (or
    // kept in memory), for the writers to read.
    void put_away(int number, std::vector<uint8_t> &bytes, std::string digest);
    void stored(int number);
    bool finish_png();
    const std::vector<uint8_t> &finished_png_data();
    int write(std::FILE *out, int which);
    int write_png_file(std::FILE *out);
    void check_outputs_ready();
    void load(Page &page);
    void code_band(Page &page, int band);
    void page_done(Page &page);
    bool failed() const { return !refusal.empty() || out_of_memory; }
    // The files will not be written: a failure, or a spool that lost a tile.
    bool files_in_vain() const { return failed() || spool.error(); }
    // Every page is done with and no tile waits (or none will be taken).
    bool pages_done() const {
        for (const Page &p : pages)
            if (p.stage != Page::Stage::free) return false;
        return failed() || queue.empty();
    }
    bool preview_compressed() const { return !compressor.busy && compressor.written >= counts.size().height; }
    bool pages_idle() const {
        if (!pages_done()) return false;
        if (failed()) return !compressor.busy;
        return !compressor.busy && compressor.written == counts.final_rows();
    }
    // Nothing more will be done: the files are written, or never will be.
    bool idle() const {
        if (!pages_idle()) return false;
        if ((png_taken && !png_finished) || outputs.in_hand()) return false;
        return !outputs_ready || failed() || outputs.all_done();
    }
    void remove_sources() {
        pool.remove(*this);
        pool.remove(compressor);
        pool.remove(writer);
    }
    PrintedPoster abandon();
    // Memory ran short for a piece of work: fewer workers take work from now
    // on (half of them, down to none but the thread that finishes), and the
    // piece is done again.  False when no worker was left to go without.
    bool fewer_workers() {
        const int active = pool.active_workers();
        if (active == 0) return false;
        pool.limit(active / 2);
        return true;
    }
    void note_no_memory() {
        std::lock_guard<std::mutex> lock(mutex);
        out_of_memory = true;
    }
};

// A band of the oldest page that has one ready, or else the next tile taken
// in hand; nothing once a stop makes the printed poster of no use.
bool PosterPrinter::Impl::run_one() {
    if (stop_or_interrupt_asked() || !pages_may_act.load(std::memory_order_relaxed)) return false;
    std::unique_lock<std::mutex> lock(mutex);
    Page *oldest = nullptr;
    int band = -1;
    for (Page &p : pages) {
        if (p.stage != Page::Stage::bands || p.bands_left == 0 || (oldest && p.order > oldest->order)) continue;
        const int ready = p.band_to_take();
        if (ready < 0) continue;
        oldest = &p;
        band = ready;
    }
    if (oldest) {
        oldest->band_taken[static_cast<std::size_t>(band)] = 1;
        --oldest->bands_left;
        const bool last_of_all = is_last_tile(oldest->number) && oldest->bands_left == 0;
        lock.unlock();
        test_pause("band");
        if (last_of_all) test_pause("last-band");
        code_band(*oldest, band);
        return true;
    }
    if (failed()) queue.clear();
    pages_may_act = pages_have_work();
    if (queue.empty()) return false;
    for (Page &p : pages) {
        if (p.stage != Page::Stage::free) continue;
        p.stage = Page::Stage::loading;
        p.number = queue.front().number;
        p.rows = std::move(queue.front().rows);
        p.order = taken++;
        p.clean_seams = layout.choices.clean_seams;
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
    bool loaded = false, retry = false;
    try {
        if (page.rows) {
            page.picture.width = page.rows->width();
            page.picture.height = page.rows->height();
            loaded = true;
        } else {
            loaded = tiles.load(page.number, page.picture, message);
        }
        // As many bands as there are workers to take them, and more, so that
        // a band of dense drawing holds up no one.
        if (loaded) page.split(2 * pool.active_workers());
    } catch (const std::bad_alloc &) {
        loaded = false;
        retry = fewer_workers();
        if (!retry) note_no_memory();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!loaded && refusal.empty() && !message.empty()) refusal = message;
        if (!loaded) page.bands_left = 0;
        page.stage = loaded ? Page::Stage::bands : Page::Stage::free;
        // Taken again first, by fewer workers.
        if (retry) queue.push_front(Pending{page.number, std::move(page.rows)});
        if (!loaded) page.rows.reset();
        pages_may_act = true;
    }
    if (!loaded) progress.notify_all();
    pool.offer();
}

// One band: its Group 4 codes and its counts in the preview.
void PosterPrinter::Impl::code_band(Page &page, int band) {
    const int first = page.band_start(band), end = page.band_start(band + 1);
    const TilePlace place = place_of_tile(layout, page.number);
    const bool counted = page.code(band, counts, place.column, place.row);
    if (!counted && fewer_workers()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            page.band_taken[static_cast<std::size_t>(band)] = 0;
            ++page.bands_left;
            pages_may_act = true;
        }
        pool.offer();
        return;
    }
    if (!counted) note_no_memory();
    PreviewCounts::Block &block = page.blocks[static_cast<std::size_t>(band)];
    bool last, more_final;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int final_rows = counts.final_rows();
        if (counted) {
            counts.add(block);
            counts.rows_counted(place.column, place.row, first, end);
        }
        more_final = counts.final_rows() > final_rows;
        if (more_final) rows_to_compress = true;
        last = ++page.bands_done == page.band_count;
    }
    if (last) page_done(page);
    // The preview's compressor may go on.
    if (more_final && !last) pool.offer_one();
}

// The preview's rows that have become final, a few at a time.
bool PosterPrinter::Impl::compress_rows() {
    int first, end;
    if (stop_or_interrupt_asked() || !rows_to_compress.load(std::memory_order_relaxed)) return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (compressor.busy || out_of_memory || compressor.written >= counts.final_rows()) {
            rows_to_compress = false;  // the thread that is busy looks again
            return false;
        }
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
        rows_to_compress = compressor.written < counts.final_rows();
        if (compressor.written >= counts.size().height) writer_may_act = true;  // the PNG can be ended
        if (!compressed) out_of_memory = true;
        check_outputs_ready();
    }
    progress.notify_all();
    pool.offer_one();
    return true;
}

// Under the lock: every tile is added, done and in the spool, and every row
// of the preview counted.  The preview's last rows may still be compressed:
// the PDF, which asks for them only at its map, is written meanwhile.
void PosterPrinter::Impl::check_outputs_ready() {
    if (outputs_ready || failed() || !pages_done() || !held.empty() || storing ||
        counts.final_rows() < counts.size().height)
        return;
    for (const bool a : added)
        if (!a) return;
    outputs_ready = !spool.error();
    if (!outputs_ready) return;
    writer_may_act = true;
    outputs.open_all();
    // The pages' memory goes back before the files are written, which take
    // their own (a wide preview most).
    auto memory = std::make_shared<std::vector<Page>>();
    for (Page &page : pages) {
        memory->emplace_back();
        std::swap(memory->back().picture.bits, page.picture.bits);
        std::swap(memory->back().bands, page.bands);
        std::swap(memory->back().blocks, page.blocks);
        std::swap(memory->back().g4, page.g4);
    }
    pool.let_go(std::move(memory));
}

// The PNG's last bytes once its rows are compressed, if no thread finishes
// it yet: the map of a PDF written meanwhile waits for them, and the last
// page may still be on its way to the disk.  False when there is nothing
// to do.
bool PosterPrinter::Impl::finish_png() {
    std::unique_lock<std::mutex> lock(mutex);
    if (failed() || png_taken || !preview_compressed()) return false;
    png_taken = true;
    // Once every page is done with, its memory goes back before the files
    // are written, which need room of their own.
    {
        Page done_with[kPagesInHand];
        if (outputs_ready)
            for (int k = 0; k < kPagesInHand; ++k) std::swap(done_with[k], pages[k]);
        lock.unlock();
    }
    bool made = false;
    try {
        png_file = compressor.png.finish();
        png_data = png_image_data(png_file);
        made = !png_file.empty();
    } catch (const std::bad_alloc &) {
    }
    lock.lock();
    png_finished = true;
    writer_may_act = true;
    if (!made) out_of_memory = true;
    lock.unlock();
    progress.notify_all();
    pool.offer_one();
    // Every row is compressed: the counts are of no use any more, and their
    // memory goes back here, once the writers have the PNG's bytes, rather
    // than at the end of the run.
    counts.let_go_of_counts();
    return true;
}

// Whether the PDFs may be written before the last tile is done: only by
// workers, which take other work while a tile is awaited, and with the
// address space free of limits, where the memory the files take beside the
// tiles' is not to be counted on.
bool PosterPrinter::Impl::early_writing() const {
    return pool.active_workers() > 0 && !address_space_limited() && !spool.error();
}

// The PNG's last bytes, or else one of the files: the PDFs as soon as
// workers may write them (early_writing), the PNG once its bytes are there,
// every other file once every tile is done.
bool PosterPrinter::Impl::write_file() {
    if (stop_or_interrupt_asked() || !writer_may_act.load(std::memory_order_relaxed)) return false;
    if (finish_png()) return true;
    // A thread writes one file at a time: one that waits for a tile of its
    // file, doing other work meanwhile, takes no other.
    thread_local bool writing = false;
    if (writing) return false;
    std::unique_lock<std::mutex> lock(mutex);
    const bool early = !outputs_ready;
    int which = -1;
    if (!failed() && (!early || early_writing())) {
        // The files are made together, in their order, whichever is first taken.
        if (early) outputs.open_all();
        which = outputs.take(early || !png_finished ? PrintedFiles::kPng : -1);
    }
    if (which < 0) {
        // Nothing until the files are ready, a file is to be written again or
        // the PNG's last bytes can be made.
        if (failed() || png_taken || !preview_compressed()) writer_may_act = false;
        return false;
    }
    const bool alone = !outputs.in_hand_besides(which);
    const long ended_before = files_ended;
    // qpdf cannot give up a PDF safely when memory runs out in the middle of
    // it (it may end the program), so a PDF starts only with room for it and
    // for the file written beside it, or when nothing else could make room.
    if (which != PrintedFiles::kPng && !AddressReserve(kRoomForAPdf * (alone ? 1 : 2)).ok() &&
        (fewer_workers() || !alone) && outputs.again(which)) {
        writer_may_act = true;
        lock.unlock();
        pool.offer_one();
        return true;
    }
    lock.unlock();
    writing = true;
    const int error = outputs.write(which, [this, which](std::FILE *out) { return write(out, which); });
    writing = false;
    lock.lock();
    // A file begun early whose tile will not come in time (no worker left
    // to compute it, a failure, a stop) is begun again once every tile is
    // done, if at all.
    if (early && error == EAGAIN && outputs.again(which)) {
        writer_may_act = true;
        lock.unlock();
        progress.notify_all();
        pool.offer_one();
        return true;
    }
    // Short of memory, the file is written again from its start, with fewer
    // workers or at least no other file beside it: only a file written
    // alone, no worker left, fails for it.
    const bool beside_others = !alone || outputs.in_hand_besides(which) || files_ended != ended_before;
    ++files_ended;
    const bool again = error == ENOMEM && (fewer_workers() || beside_others) && outputs.again(which);
    if (!again) outputs.done(which);
    if (again) writer_may_act = true;
    if (error == ENOMEM && !again) out_of_memory = true;
    lock.unlock();
    progress.notify_all();
    pool.offer_one();
    return true;
}

// What one file holds; 0, or the errno of its failure.
int PosterPrinter::Impl::write(std::FILE *out, int which) {
    switch (which) {
    case PrintedFiles::kPdf:
        return pdf_writers().write_poster(layout, awaited_tiles, [this]() -> const std::vector<uint8_t> & {
            return finished_png_data();
        }, out);
    case PrintedFiles::kPng:
        if (!png_is_map_preview(layout)) {
            // Memory that runs out is a shortage, for the file to be written
            // again with fewer workers, not a failed write.
            try {
                return write_wide_preview(layout, spool, out, &pool);
            } catch (const std::bad_alloc &) {
                return ENOMEM;
            }
        }
        return write_png_file(out);
    default:
        return pdf_writers().write_single_sheet(layout, awaited_tiles, out);
    }
}

// The preview's compressed rows once they are all there.  What is left of
// them is done here rather than waited for, so that a thread that waits
// never waits for work that only it could do; another thread's piece in
// hand is waited for.
const std::vector<uint8_t> &PosterPrinter::Impl::finished_png_data() {
    // After a stop or a failure the file is of no use, and the preview may
    // still be in another thread's hands: nothing of it is read.
    static const std::vector<uint8_t> none;
    for (;;) {
        if (stop_or_interrupt_asked() || pool.stopping()) return none;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (png_finished) return png_data;
            if (files_in_vain() || closing) return none;
        }
        if (compress_rows() || finish_png()) continue;
        std::unique_lock<std::mutex> lock(mutex);
        if (png_finished) return png_data;
        if (files_in_vain() || closing) return none;
        progress.wait_for(lock, std::chrono::milliseconds(5));
    }
}

// The PNG's bytes a piece at a time, until a stop: a slow disk keeps a stop
// waiting for one piece at most.
int PosterPrinter::Impl::write_png_file(std::FILE *out) {
    test_pause("png");
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    for (std::size_t at = 0; at < png_file.size(); at += kPiece) {
        if (stop_or_interrupt_asked()) return ECANCELED;
        const std::size_t length = std::min(kPiece, png_file.size() - at);
        if (std::fwrite(png_file.data() + at, 1, length, out) != length) return errno ? errno : EIO;
    }
    return 0;
}

// Whether tile `number` is coded, waiting for it while the workers compute
// and code the tiles: its bytes are then in the spool, or copied to `bytes`
// (`copied`) from the memory where they wait for the tile's page; false
// when it will not come for this writing of the file: a failure, a stop,
// the printer going, or no worker left to make it.  The waiting thread
// takes the printer's own pressing work first (pieces that hold memory or
// that the end waits for), even once the tile is there, and the tiles'
// lines only while it waits: the file keeps up with the tiles, and what is
// left of it after the last one is little.
bool PosterPrinter::Impl::await_tile(int number, std::vector<uint8_t> &bytes, bool &copied) {
    const std::size_t k = static_cast<std::size_t>(number);
    // In memory or in the spool, at one look: between the two it is on its
    // way to the spool, and not there yet.
    // Under a test pause, a PDF reaches the last tile (where the tests pause
    // it) only once the tile loop is over, as it mostly does: a signal sent
    // then finds the run past its tiles, however the threads were timed.
    const bool after_the_tiles = test_pause_armed() && is_last_tile(number);
    const auto take = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        if (after_the_tiles && !on_disk[k]) return false;
        const auto at = held.find(number);
        if (at != held.end() || (in_spool[k] && kept_in_memory(number))) {
            bytes = at != held.end() ? at->second : last_tile;
            copied = true;
            return true;
        }
        return static_cast<bool>(in_spool[k]);
    };
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (files_in_vain() || closing) return false;
        }
        if (stop_or_interrupt_asked() || pool.active_workers() == 0) return take();
        if (pool.help(work_rank::kHeld)) continue;
        if (take()) return true;
        // A tile coded, or stored, comes with an offer.
        pool.help_or_wait(work_rank::kAhead, 5);
    }
}

void PosterPrinter::Impl::put_away(int number, std::vector<uint8_t> &bytes, std::string digest) {
    if (kept_in_memory(number)) {
        std::lock_guard<std::mutex> lock(mutex);
        last_tile.swap(bytes);
    } else {
        // A failed store is kept by the spool and reported by finish.
        spool.store(number, bytes, std::move(digest));
    }
    stored(number);
}

// Tile `number` went to the spool (or failed to, which the spool keeps):
// a writer waiting for it may go on.
void PosterPrinter::Impl::stored(int number) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        in_spool[static_cast<std::size_t>(number)] = true;
    }
    progress.notify_all();
}

// The page's bands joined into its Group 4, kept in the spool; the page is
// free for the next tile.
void PosterPrinter::Impl::page_done(Page &page) {
    bool no_memory = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        no_memory = out_of_memory;
    }
    bool joined = false;
    if (!no_memory) {
        joined = join_g4_bands(page.bands.data(), page.band_count, page.g4);
        if (!joined) note_no_memory();
    }
    // The digest here, on a worker, rather than where the page goes to the
    // spool: for the last tile, that is the main thread once the tile's page
    // is written, with the end of the run waiting.
    std::string digest = joined ? pdf_writers().tile_digest(page.g4) : std::string();
    // The spool takes room beside the tiles: a page whose tile is not yet
    // on disk waits in memory, so that the tile's own files come first.
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (joined) digests[static_cast<std::size_t>(page.number)] = digest;
        if (joined && !on_disk[static_cast<std::size_t>(page.number)]) {
            held[page.number].swap(page.g4);
            joined = false;
        }
    }
    if (joined) put_away(page.number, page.g4, std::move(digest));
    std::unique_ptr<const PictureRows> made;  // let go of outside the lock
    {
        std::lock_guard<std::mutex> lock(mutex);
        made = std::move(page.rows);
        page.stage = Page::Stage::free;
        pages_may_act = true;
        check_outputs_ready();
    }
    progress.notify_all();
    pool.offer_one();
}

// A stop signal, or the first Ctrl-C, while the printed poster is made: the
// pieces in hand end at their next step, the temporary files go, and the
// earlier files stand.  A stop ends the run here (signals.h); the first
// Ctrl-C leaves the run to end as one cut short.
PrintedPoster PosterPrinter::Impl::abandon() {
    remove_sources();
    pool.wind_down();
    outputs.discard();
    exit_if_stop_requested();
    PrintedPoster printed;
    printed.cut_short = true;
    printed.n = layout.n;
    printed.files = files;
    printed.layout = layout;
    return printed;
}

PosterPrinter::PosterPrinter(const PosterLayout &layout, const TileSource &tiles, const PrintFiles &files,
                             WorkPool &pool)
    : impl_(std::make_unique<Impl>(layout, tiles, files, pool)) {
    pool.add(impl_->compressor, work_rank::kInOrder);
    pool.add(impl_->writer, work_rank::kInOrder);
    pool.add(*impl_, work_rank::kHeld);
}

PosterPrinter::~PosterPrinter() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->queue.clear();
        impl_->closing = true;
    }
    impl_->progress.notify_all();
    impl_->pool.remove(*impl_);
    impl_->pool.remove(impl_->compressor);
    impl_->pool.remove(impl_->writer);
}

void PosterPrinter::refuse_tile(const std::string &message) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->refusal.empty()) impl_->refusal = message;
    }
    impl_->progress.notify_all();
}

void PosterPrinter::tile_on_disk(int number) {
    Impl &m = *impl_;
    std::vector<uint8_t> bytes;
    std::string digest;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (number < 0 || number >= m.layout.n * m.layout.n) return;
        m.on_disk[static_cast<std::size_t>(number)] = true;
        const auto at = m.held.find(number);
        if (at == m.held.end()) return;
        bytes = std::move(at->second);
        digest = m.digests[static_cast<std::size_t>(number)];
        m.held.erase(at);
        ++m.storing;
    }
    m.put_away(number, bytes, std::move(digest));
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        --m.storing;
        m.check_outputs_ready();
    }
    m.progress.notify_all();
    m.pool.offer_one();
}

void PosterPrinter::add_tile(int number, std::unique_ptr<const PictureRows> rows) {
    Impl &m = *impl_;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (number < 0 || number >= m.layout.n * m.layout.n || m.added[number]) return;
        m.added[number] = true;
        // A tile from the source is on disk already.
        if (!rows) m.on_disk[static_cast<std::size_t>(number)] = true;
        m.queue.push_back(Pending{number, std::move(rows)});
        m.pages_may_act = true;
    }
    m.pool.offer_one();
    // Without workers the caller does the tile's work, now.
    if (m.pool.active_workers() == 0)
        while (m.pool.help(work_rank::kHeld)) {
        }
}

PrintedPoster PosterPrinter::finish() {
    Impl &m = *impl_;
    // Every tile is on disk by now.
    for (int number = 0; number < m.layout.n * m.layout.n; ++number) tile_on_disk(number);
    // Every tile added is done and the files are written, the caller
    // helping.
    for (;;) {
        if (stop_or_interrupt_asked()) return m.abandon();
        if (m.pool.help(work_rank::kHeld)) continue;
        std::unique_lock<std::mutex> lock(m.mutex);
        m.check_outputs_ready();
        if (m.idle()) break;
        m.progress.wait_for(lock, std::chrono::milliseconds(5));
    }
    m.remove_sources();
    // What the pages and the preview held goes back on a worker, and the
    // workers end while the files are renamed: the pool has no more work.
    try {
        m.pool.let_go(std::make_shared<PreviewCounts>(std::move(m.counts)));
        auto pages = std::make_shared<std::vector<Page>>();
        for (Page &page : m.pages) pages->push_back(std::move(page));
        m.pool.let_go(std::move(pages));
    } catch (const std::bad_alloc &) {
        // Then they go back with the printer.
    }
    m.pool.wind_down();
    // A stop that came as the last file was written drops them all.
    if (stop_or_interrupt_asked()) return m.abandon();
    if (m.out_of_memory) fail_no_memory(kPrintedPosterWhat);
    if (!m.refusal.empty()) fail(kExitTileRefused, "%s", m.refusal.c_str());
    for (int number = 0; number < m.layout.n * m.layout.n; ++number)
        if (!m.added[number])
            fail(kExitTileRefused, "Page '%s' absente du poster", tile_file_name(number).c_str());
    if (m.spool.error()) fail_write(m.files.pdf.c_str(), m.spool.error());
    // A stop signal that came while the files were written (a wide preview
    // gives up on it) ends the run now, no file replaced.
    exit_if_stop_requested();

    PrintedPoster printed;
    printed.cut_short = !m.outputs.commit_or_fail();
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
