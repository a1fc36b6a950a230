// Remote archives through libcurl: the one file of talmo that includes it.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "path/ascii.h"
#include "remote/curl_library.h"
#include "remote/http_ranges.h"
#include "remote/remote_source.h"

namespace talmo {

namespace {

// The first request asks for this much of the archive's tail: the end record with the longest
// comment (22 bytes and 64 KiB less one), and the whole directory of most archives.
constexpr std::uint64_t TAIL_BYTES = 22 + 0xFFFF;
// Extents at most this far apart are read as one range: the headers of a part of a multipart
// answer take about as many bytes (nginx's: 93 and the range's digits, some 115 in all), so
// the gap costs no more than a part of its own would.
constexpr std::uint64_t COALESCE_GAP = 128;
// A read the walk asks for that no earlier request holds: at least this much, since the walk
// likely reads on behind it.
constexpr std::uint64_t MISS_BYTES = 16 * 1024;
// Servers refuse header lines longer than 8 KiB (nginx's buffer, Apache's field limit): the
// ranges fill as much of that as leaves room for the header's name and line end.
constexpr std::size_t RANGE_HEADER_LENGTH = 8000;
// Requests of one archive in flight at once: a jar of 60,000 members has its local headers in
// some 70 requests, which then take 5 round trips.
constexpr std::size_t REQUESTS_IN_FLIGHT = 16;
// What the bytes read of one archive may hold in memory; above it, all but the tail are let
// go before the next read.
constexpr std::uint64_t SOURCE_BUDGET = 256 * 1024 * 1024;
// An archive whose server ignores ranges is read whole: at most this large.
constexpr std::uint64_t STREAM_BUDGET = 1024 * 1024 * 1024;
// Transient failures are tried again this often, after a wait that doubles from the first.
constexpr int RETRIES = 3;
constexpr std::chrono::milliseconds FIRST_BACKOFF{250};
// A transfer that moves no byte for this long has stalled.
constexpr long STALL_SECONDS = 30;
constexpr long MAX_REDIRECTS = 10;
// Segments in front of a position looked at for the bytes there, besides the first one.
constexpr int SEGMENTS_LOOKED_AT = 8;

// DNS answers and TLS sessions kept for every transfer of the process, whichever thread reads
// it. Connections are not among them: libcurl cannot share them between threads that run
// transfers at once, so each thread keeps its own (threadMulti).
class SessionCache {
  public:
    SessionCache() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    SessionCache(const SessionCache&) = delete;
    SessionCache& operator=(const SessionCache&) = delete;

    CURLSH* handle() const { return share; }

    static SessionCache& process() {
        // Made on first use, by one thread, as C++ makes a local static.
        static SessionCache cache;
        return cache;
    }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SessionCache*>(self)->locks[data % LOCKS].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SessionCache*>(self)->locks[data % LOCKS].unlock();
    }

    static constexpr int LOCKS = CURL_LOCK_DATA_LAST;
    CURLSH* share = nullptr;
    std::mutex locks[LOCKS];
};

// One request and its answer.
struct Transfer {
    // Asked.
    std::string range;      // the Range header's value
    std::string validator;  // the If-Range header's value, or empty
    std::uint64_t limit = 0;
    // Answered.
    long status = 0;
    CURLcode result = CURLE_OK;
    std::string contentRange;
    std::string contentType;
    std::string etag;
    std::string lastModified;
    std::string effectiveUrl;
    std::string body;
    bool overLimit = false;
    // A whole archive (200) of stated length, its body reserved whole so that its bytes never
    // move: it may be read while it arrives.
    bool wholeArchive = false;
    std::uint64_t wholeLength = 0;
    char error[CURL_ERROR_SIZE] = {};
    std::atomic<std::uint64_t>* fetched = nullptr;
    // Kept while the request runs.
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;

    ~Transfer() { release(); }

    void release() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        curl_slist_free_all(headers);
        headers = nullptr;
    }

    // Whether trying again may succeed: a server error of the passing kind, a connection
    // reset, a stall, or an answer cut short.
    bool transient() const {
        switch (result) {
            case CURLE_OK:
                return status == 500 || status == 502 || status == 503 || status == 504;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
            case CURLE_OPERATION_TIMEDOUT:
            case CURLE_PARTIAL_FILE:
            case CURLE_GOT_NOTHING:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
                return true;
            default:
                return false;
        }
    }

    // Why the request failed, said for an archive: "cannot open (HTTP 404)" and the like;
    // empty when it did not.
    std::string failure(const char* verb) const {
        if (result == CURLE_OK) {
            return status >= 400 ? std::string(verb) + " (HTTP " + std::to_string(status) + ")"
                                 : std::string();
        }
        if (result == CURLE_PARTIAL_FILE) {
            return "the response ended early";
        }
        const std::string detail =
            error[0] != '\0' ? std::string(error) : curl_easy_strerror(result);
        const bool tls = result == CURLE_PEER_FAILED_VERIFICATION ||
                         result == CURLE_SSL_CONNECT_ERROR || result == CURLE_SSL_CACERT_BADFILE ||
                         result == CURLE_SSL_CERTPROBLEM;
        return std::string(verb) + " (" + (tls ? "TLS: " : "") + detail + ")";
    }

    static std::size_t takeBody(char* data, std::size_t, std::size_t count, void* self) {
        Transfer& transfer = *static_cast<Transfer*>(self);
        if (transfer.fetched != nullptr) {
            transfer.fetched->fetch_add(count, std::memory_order_relaxed);
        }
        if (transfer.body.empty() && !transfer.takeLength()) {
            transfer.overLimit = true;
            return 0;
        }
        if (transfer.body.size() + count > transfer.limit) {
            transfer.overLimit = true;
            return 0;
        }
        transfer.body.append(data, count);
        return count;
    }

    // At the first bytes of the body: a whole archive of stated length is reserved whole;
    // false when that length is over the limit.
    bool takeLength() {
        long code = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (code != 200 || length < 0) {
            return true;
        }
        if (static_cast<std::uint64_t>(length) > limit) {
            return false;
        }
        body.reserve(static_cast<std::size_t>(length));
        wholeLength = static_cast<std::uint64_t>(length);
        wholeArchive = true;
        return true;
    }

    static std::size_t takeHeader(char* data, std::size_t, std::size_t count, void* self) {
        Transfer& transfer = *static_cast<Transfer*>(self);
        const std::string_view line(data, count);
        // Each answer of a redirect's chain begins with its status line.
        if (line.starts_with("HTTP/")) {
            transfer.contentRange.clear();
            transfer.contentType.clear();
            transfer.etag.clear();
            transfer.lastModified.clear();
            return count;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return count;
        }
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
            value.remove_suffix(1);
        }
        if (equalsIgnoringCase(name, "Content-Range")) {
            transfer.contentRange = value;
        } else if (equalsIgnoringCase(name, "Content-Type")) {
            transfer.contentType = value;
        } else if (equalsIgnoringCase(name, "ETag")) {
            transfer.etag = value;
        } else if (equalsIgnoringCase(name, "Last-Modified")) {
            transfer.lastModified = value;
        }
        return count;
    }

    // Makes the request ready to run, answers of an earlier try cleared.
    void prepare(const std::string& url, const RemoteOptions& options) {
        release();
        status = 0;
        result = CURLE_OK;
        body.clear();
        overLimit = false;
        wholeArchive = false;
        error[0] = '\0';
        fetched = options.fetched;
        easy = curl_easy_init();
        headers = curl_slist_append(headers, ("Range: " + range).c_str());
        if (!validator.empty()) {
            headers = curl_slist_append(headers, ("If-Range: " + validator).c_str());
        }
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_SHARE, SessionCache::process().handle());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, takeBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, takeHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // http and https only, for the URL and for every redirect.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
        curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, STALL_SECONDS);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, STALL_SECONDS);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "talmo/" TALMO_VERSION);
        if (!options.caBundle.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, options.caBundle.c_str());
        }
        if (!options.caPath.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAPATH, options.caPath.c_str());
        }
    }

    // Takes what the finished request left in its handle.
    void finish(CURLcode code) {
        result = code;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* where = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK &&
            where != nullptr) {
            effectiveUrl = where;
        }
        release();
    }
};

// The thread's multi handle, made on its first transfer and kept while it runs: its
// connections stay open between the archives of a host, so later ones need no new connection
// or TLS handshake.
CURLM* threadMulti() {
    struct Multi {
        CURLM* handle = curl_multi_init();
        ~Multi() { curl_multi_cleanup(handle); }
    };
    thread_local Multi multi;
    return multi.handle;
}

// Runs the transfers, at most REQUESTS_IN_FLIGHT at once, each transient failure tried again
// up to RETRIES times after a growing wait. With leaveWholeArchive, a lone transfer whose
// answer turns out to be the whole archive is left running in the thread's multi handle once
// its body begins, to be read on as the walk asks for its bytes.
void runTransfers(std::span<Transfer* const> transfers, const std::string& url,
                  const RemoteOptions& options, bool leaveWholeArchive = false) {
    std::vector<Transfer*> waiting(transfers.begin(), transfers.end());
    std::chrono::milliseconds backoff = FIRST_BACKOFF;
    CURLM* multi = threadMulti();
    for (int attempt = 0; !waiting.empty(); ++attempt) {
        std::size_t next = 0;
        std::size_t active = 0;
        do {
            while (next < waiting.size() && active < REQUESTS_IN_FLIGHT) {
                waiting[next]->prepare(url, options);
                curl_multi_add_handle(multi, waiting[next]->easy);
                ++next;
                ++active;
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                const CURLcode code = message->data.result;
                curl_multi_remove_handle(multi, easy);
                --active;
                for (Transfer* candidate : waiting) {
                    if (candidate->easy == easy) {
                        candidate->finish(code);
                    }
                }
            }
            if (leaveWholeArchive && active == 1 && waiting.size() == 1 &&
                waiting.front()->wholeArchive) {
                return;
            }
            if (active > 0 && running > 0) {
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        } while (active > 0 || next < waiting.size());
        std::vector<Transfer*> again;
        for (Transfer* transfer : waiting) {
            if (transfer->transient() && attempt < RETRIES) {
                again.push_back(transfer);
            }
        }
        waiting.swap(again);
        if (!waiting.empty()) {
            std::this_thread::sleep_for(backoff);
            backoff *= 2;
        }
    }
}

void runTransfer(Transfer& transfer, const std::string& url, const RemoteOptions& options,
                 bool leaveWholeArchive = false) {
    Transfer* one[] = {&transfer};
    runTransfers(one, url, options, leaveWholeArchive);
}

// An archive on a server, read by ranges: the tail from the first request, then what the walk
// asks for, ahead of it where the walk says where it will read. Bytes read are kept in
// segments by position.
class HttpSource final : public ByteSource {
  public:
    HttpSource(const RemoteOptions& remoteOptions) : options(remoteOptions) {}
    HttpSource(const HttpSource&) = delete;
    HttpSource& operator=(const HttpSource&) = delete;
    ~HttpSource() override {
        // A whole archive not read to its end: its transfer is given up.
        if (whole != nullptr && whole->easy != nullptr) {
            curl_multi_remove_handle(threadMulti(), whole->easy);
        }
    }

    // The first request: the tail, which gives the size; empty, or why the archive cannot be
    // read.
    std::string open(const std::string& url);

    std::uint64_t size() const override { return total; }
    ByteWindow windowAt(std::uint64_t offset, std::size_t size) override;
    // Where the walk reads ahead, the whole central directory's worth is asked for at once;
    // nothing of a whole archive, whose directory comes last.
    std::size_t headersAheadFromStart() const override { return whole != nullptr ? 0 : 1 << 16; }
    void prefetchExtents(std::span<const ByteExtent> extents) override;
    std::string failure() const override { return failed; }

    std::unique_ptr<ByteSource> range(std::uint64_t offset, std::uint64_t length) override;

  private:
    // Each segment's start and its bytes, the longest of those that start there.
    using Segments = std::map<std::uint64_t, const std::string*>;

    // A range of the archive, read through it; while one is open no bytes are let go.
    class HeldRange final : public ByteSource {
      public:
        HeldRange(HttpSource& source, std::uint64_t offset, std::uint64_t length)
            : whole(source), part(source, offset, length) {
            ++whole.openRanges;
        }
        HeldRange(const HeldRange&) = delete;
        HeldRange& operator=(const HeldRange&) = delete;
        ~HeldRange() override { --whole.openRanges; }

        std::uint64_t size() const override { return part.size(); }
        ByteWindow windowAt(std::uint64_t offset, std::size_t size) override {
            return part.windowAt(offset, size);
        }
        std::size_t headersAheadFromStart() const override { return part.headersAheadFromStart(); }
        void prefetchExtents(std::span<const ByteExtent> extents) override {
            part.prefetchExtents(extents);
        }
        std::string failure() const override { return part.failure(); }
        std::unique_ptr<ByteSource> range(std::uint64_t offset, std::uint64_t length) override {
            return part.range(offset, length);
        }

      private:
        HttpSource& whole;
        RangeSource part;
    };

    void forgetAllButTheTail();
    // Reads on the answer that is the whole archive until it holds count bytes or has ended;
    // false when it ended before, said in failed.
    bool awaitWholeArchive(std::uint64_t count);

    // The segment that holds the count bytes at offset, or end.
    Segments::const_iterator segmentHolding(std::uint64_t offset, std::uint64_t count) const;
    // Where the bytes held from offset on, in one segment or in several that meet, end:
    // offset itself when none are.
    std::uint64_t heldUpTo(std::uint64_t offset) const;
    // The part of the extent that what is held leaves to be read at its front and its back.
    ByteExtent unheldPart(const ByteExtent& extent) const;
    // Keeps the count bytes at offset, held in segments that meet, as one segment.
    Segments::const_iterator joinHeld(std::uint64_t offset, std::uint64_t count);
    // Reads the range [first, last] by one request; false when it failed, said in failed.
    bool readRange(std::uint64_t first, std::uint64_t last);
    // Takes a range answer's bytes into the segments; false when the answer is no sound one
    // for an archive of this size and validator, said in failed.
    bool takeAnswer(Transfer& transfer);
    bool takePart(const ContentRange& stated, std::string_view bytes);
    bool sameArchive(const Transfer& transfer);
    void keep(std::uint64_t start, std::string bytes);
    bool fail(std::string why);
    Transfer rangeTransfer(std::string range, std::uint64_t limit) const;

    const RemoteOptions& options;
    std::string address;    // the URL that redirects led to, where the later ranges are asked
    std::string validator;  // the first answer's ETag, or Last-Modified
    std::uint64_t total = 0;
    Segments segments;
    std::deque<std::string> store;  // the bytes of every segment, kept in place
    std::uint64_t held = 0;
    int openRanges = 0;
    std::string failed;
    bool partsAnswered = false;  // the server answered a list of ranges by parts
    // The answer to the first request when the server ignored its range: the whole archive,
    // read as it arrives; the walk reads its bytes where they lie.
    std::unique_ptr<Transfer> whole;
};

bool HttpSource::fail(std::string why) {
    if (failed.empty()) {
        failed = std::move(why);
    }
    return false;
}

Transfer HttpSource::rangeTransfer(std::string range, std::uint64_t limit) const {
    Transfer transfer;
    transfer.range = std::move(range);
    transfer.validator = validator;
    transfer.limit = limit;
    return transfer;
}

std::string HttpSource::open(const std::string& url) {
    auto answer = std::make_unique<Transfer>(
        rangeTransfer("bytes=-" + std::to_string(TAIL_BYTES), STREAM_BUDGET));
    runTransfer(*answer, url, options, true);
    if (answer->easy != nullptr) {
        // The server ignores ranges and says how long the archive is: it is walked as it
        // arrives, and a walk that ends early reads no more of it.
        total = answer->wholeLength;
        whole = std::move(answer);
        return {};
    }
    Transfer& first = *answer;
    address = first.effectiveUrl.empty() ? url : first.effectiveUrl;
    validator = !first.etag.empty() ? first.etag : first.lastModified;
    if (first.overLimit) {
        return "the server ignores ranges and the archive is larger than 1 GiB";
    }
    // An empty file has no tail to give.
    if (first.result == CURLE_OK && first.status == 416 && first.contentRange == "bytes */0") {
        return {};
    }
    std::string problem = first.failure("cannot open");
    if (!problem.empty()) {
        return problem;
    }
    if (first.status == 200) {
        // The server ignores ranges: the answer is the whole archive.
        total = first.body.size();
        keep(0, std::move(first.body));
        return {};
    }
    ContentRange stated;
    if (first.status != 206 || !parseContentRange(first.contentRange, stated) ||
        stated.total == 0 || stated.range.last != stated.total - 1 ||
        stated.range.first != stated.total - std::min(stated.total, TAIL_BYTES)) {
        return "the server's Content-Range disagrees with the request";
    }
    if (first.body.size() != stated.range.last - stated.range.first + 1) {
        return "the response ended early";
    }
    total = stated.total;
    keep(stated.range.first, std::move(first.body));
    return {};
}

void HttpSource::keep(std::uint64_t start, std::string bytes) {
    if (bytes.empty()) {
        return;
    }
    // Bytes kept are never moved nor joined while a range of this source is open: a window
    // given before the range read stays valid. A read across two segments' meeting point is
    // given a copy of the bytes of both (joinHeld).
    held += bytes.size();
    store.push_back(std::move(bytes));
    const std::string& kept = store.back();
    const auto [at, inserted] = segments.emplace(start, &kept);
    if (!inserted && at->second->size() < kept.size()) {
        at->second = &kept;
    }
}

HttpSource::Segments::const_iterator HttpSource::segmentHolding(std::uint64_t offset,
                                                                std::uint64_t count) const {
    auto candidate = segments.upper_bound(offset);
    // The nearest segments in front: later ones that begin closer cover less, so a few suffice
    // but for a long one far in front (the whole archive, the tail), which begins first.
    for (int tried = 0; candidate != segments.begin() && tried < SEGMENTS_LOOKED_AT; ++tried) {
        --candidate;
        if (offset + count <= candidate->first + candidate->second->size()) {
            return candidate;
        }
    }
    const auto first = segments.begin();
    if (first != segments.end() && first->first <= offset &&
        offset + count <= first->first + first->second->size()) {
        return first;
    }
    return segments.end();
}

std::uint64_t HttpSource::heldUpTo(std::uint64_t offset) const {
    // Each pass steps past the end of one segment, so the loop ends within the archive.
    for (auto holder = segmentHolding(offset, 1); holder != segments.end();
         holder = segmentHolding(offset, 1)) {
        offset = holder->first + holder->second->size();
    }
    return offset;
}

ByteExtent HttpSource::unheldPart(const ByteExtent& extent) const {
    const std::uint64_t first = heldUpTo(extent.offset);
    std::uint64_t end = std::min<std::uint64_t>(extent.offset + extent.length, total);
    if (first >= end) {
        return {first, 0};
    }
    // The back: from the first segment inside the extent whose bytes, with those of the
    // segments that meet it, reach the extent's end (the tail, for a directory).
    auto inside = segments.upper_bound(first);
    for (int tried = 0;
         inside != segments.end() && inside->first < end && tried < SEGMENTS_LOOKED_AT;
         ++inside, ++tried) {
        if (heldUpTo(inside->first) >= end) {
            end = inside->first;
            break;
        }
    }
    return {first, static_cast<std::size_t>(end - first)};
}

HttpSource::Segments::const_iterator HttpSource::joinHeld(std::uint64_t offset,
                                                          std::uint64_t count) {
    std::string joined;
    joined.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t at = offset; at < offset + count;) {
        const auto holder = segmentHolding(at, 1);
        const std::string& bytes = *holder->second;
        const std::size_t from = static_cast<std::size_t>(at - holder->first);
        const std::size_t taken = static_cast<std::size_t>(
            std::min<std::uint64_t>(bytes.size() - from, offset + count - at));
        joined.append(bytes, from, taken);
        at += taken;
    }
    keep(offset, std::move(joined));
    return segments.find(offset);
}

bool HttpSource::awaitWholeArchive(std::uint64_t count) {
    CURLM* multi = threadMulti();
    while (whole->easy != nullptr && whole->body.size() < count) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == whole->easy) {
                const CURLcode code = message->data.result;
                curl_multi_remove_handle(multi, whole->easy);
                whole->finish(code);
                const std::string problem = whole->failure("cannot read");
                if (!problem.empty()) {
                    return fail(problem);
                }
            }
        }
        if (whole->easy != nullptr && whole->body.size() < count) {
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
    return whole->body.size() >= count || fail("the response ended early");
}

ByteWindow HttpSource::windowAt(std::uint64_t offset, std::size_t size) {
    if (offset >= total || !failed.empty()) {
        return {nullptr, offset, 0};
    }
    // At least the byte at offset, so that a window is there to give.
    const std::uint64_t wanted =
        std::min<std::uint64_t>(std::max<std::size_t>(size, 1), total - offset);
    if (whole != nullptr) {
        // The body was reserved whole: the bytes given stay where they are as more arrive.
        if (!awaitWholeArchive(offset + wanted)) {
            return {nullptr, offset, 0};
        }
        return {reinterpret_cast<const unsigned char*>(whole->body.data()), 0, whole->body.size()};
    }
    auto holder = segmentHolding(offset, wanted);
    if (holder == segments.end()) {
        if (held > SOURCE_BUDGET && openRanges == 0) {
            forgetAllButTheTail();
        }
        // Only what is not held yet, up to where the next segment begins, whose bytes are
        // there already.
        const std::uint64_t first = heldUpTo(offset);
        if (first < offset + wanted) {
            std::uint64_t last = std::max(offset + wanted, first + MISS_BYTES) - 1;
            last = std::min(last, total - 1);
            const auto next = segments.upper_bound(first);
            if (next != segments.end() && next->first > offset + wanted - 1) {
                last = std::min(last, next->first - 1);
            }
            if (!readRange(first, last)) {
                return {nullptr, offset, 0};
            }
        }
        holder = segmentHolding(offset, wanted);
        if (holder == segments.end()) {
            if (heldUpTo(offset) < offset + wanted) {
                fail("the server's Content-Range disagrees with the request");
                return {nullptr, offset, 0};
            }
            holder = joinHeld(offset, wanted);
        }
    }
    return {reinterpret_cast<const unsigned char*>(holder->second->data()), holder->first,
            holder->second->size()};
}

void HttpSource::forgetAllButTheTail() {
    std::string tail = *std::prev(segments.end())->second;
    const std::uint64_t tailStart = std::prev(segments.end())->first;
    segments.clear();
    store.clear();
    held = 0;
    keep(tailStart, std::move(tail));
}

std::unique_ptr<ByteSource> HttpSource::range(std::uint64_t offset, std::uint64_t length) {
    return std::make_unique<HeldRange>(*this, offset, length);
}

bool HttpSource::readRange(std::uint64_t first, std::uint64_t last) {
    Transfer transfer = rangeTransfer("bytes=" + std::to_string(first) + "-" + std::to_string(last),
                                      last - first + 1);
    runTransfer(transfer, address, options);
    return takeAnswer(transfer);
}

void HttpSource::prefetchExtents(std::span<const ByteExtent> extents) {
    // The whole archive arrives in any case.
    if (!failed.empty() || whole != nullptr) {
        return;
    }
    std::vector<ByteExtent> missing;
    for (const ByteExtent& extent : extents) {
        const ByteExtent part = unheldPart(extent);
        if (part.length > 0) {
            missing.push_back(part);
        }
    }
    const std::vector<ByteRange> ranges = coalesceExtents(missing, total, COALESCE_GAP);
    if (ranges.empty()) {
        return;
    }
    // A multipart answer's headers take some hundred bytes a part, and a server that does not
    // split its answer sends the whole archive.
    std::uint64_t bytes = 0;
    for (const ByteRange& range : ranges) {
        bytes += range.last - range.first + 1 + 256;
    }
    const std::uint64_t limit = std::max(bytes, total) + 4096;
    std::vector<Transfer> transfers;
    for (std::string& value : rangeHeaderValues(ranges, RANGE_HEADER_LENGTH)) {
        transfers.push_back(rangeTransfer(std::move(value), limit));
    }
    // Until a server has answered a list of ranges by parts, one request goes first: a server
    // that answers with the whole archive then sends it once.
    std::size_t taken = 0;
    if (!partsAnswered && transfers.size() > 1) {
        runTransfer(transfers.front(), address, options);
        if (!takeAnswer(transfers.front()) || !partsAnswered) {
            return;
        }
        taken = 1;
    }
    std::vector<Transfer*> running;
    for (std::size_t i = taken; i < transfers.size(); ++i) {
        running.push_back(&transfers[i]);
    }
    runTransfers(running, address, options);
    for (Transfer* transfer : running) {
        if (!takeAnswer(*transfer)) {
            return;
        }
    }
}

bool HttpSource::sameArchive(const Transfer& transfer) {
    const std::string& now = !transfer.etag.empty() ? transfer.etag : transfer.lastModified;
    if (!validator.empty() && !now.empty() && now != validator) {
        return fail("changed while being read");
    }
    return true;
}

bool HttpSource::takePart(const ContentRange& stated, std::string_view bytes) {
    if (stated.total != 0 && stated.total != total) {
        return fail("changed while being read");
    }
    if (stated.range.last >= total) {
        return fail("the server's Content-Range disagrees with the request");
    }
    keep(stated.range.first, std::string(bytes));
    return true;
}

bool HttpSource::takeAnswer(Transfer& transfer) {
    // First: an answer cut off for its size may be the whole of a changed archive.
    if (!sameArchive(transfer)) {
        return false;
    }
    if (transfer.overLimit) {
        return fail("the server's answer is larger than the request");
    }
    const std::string problem = transfer.failure("cannot read");
    if (!problem.empty()) {
        return fail(problem);
    }
    if (transfer.status == 200) {
        // The whole archive, and by its validator the same one: the server answers no list of
        // ranges. (One that changed has another validator, or another length.)
        if (transfer.body.size() != total) {
            return fail("changed while being read");
        }
        keep(0, std::move(transfer.body));
        return true;
    }
    if (transfer.status != 206) {
        return fail("the server's Content-Range disagrees with the request");
    }
    const std::string boundary = byterangesBoundary(transfer.contentType);
    if (boundary.empty()) {
        ContentRange stated;
        if (!parseContentRange(transfer.contentRange, stated)) {
            return fail("the server's Content-Range disagrees with the request");
        }
        if (transfer.body.size() != stated.range.last - stated.range.first + 1) {
            return fail("the response ended early");
        }
        return takePart(stated, transfer.body);
    }
    partsAnswered = true;
    std::vector<BodyPart> parts;
    if (!parseByteranges(transfer.body, boundary, parts)) {
        return fail("the response ended early");
    }
    for (const BodyPart& part : parts) {
        const std::size_t length =
            static_cast<std::size_t>(part.stated.range.last - part.stated.range.first + 1);
        if (!takePart(part.stated, std::string_view(transfer.body).substr(part.offset, length))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool remoteArchivesAvailable() {
    return true;
}

RemoteOpening openRemoteArchive(const std::string& url, const RemoteOptions& options) {
    std::string unloaded = loadCurlLibrary();
    if (!unloaded.empty()) {
        return {nullptr, std::move(unloaded)};
    }
    auto source = std::make_unique<HttpSource>(options);
    std::string problem = source->open(url);
    if (!problem.empty()) {
        return {nullptr, std::move(problem)};
    }
    return {std::move(source), {}};
}

}  // namespace talmo
