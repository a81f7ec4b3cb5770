// Uploads a large body through the product's cloud API proxy to a sink that stands in for the cloud
// server, and samples the product's resident memory all the while: the body must pass through, not
// pile up. Usage: bench_upload PRODUCT_PID PRODUCT_PORT CLOUD_PORT MEGABYTES
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "soak_proc.h"
#include "support/raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads one request head from `sock` into `buf`; returns the head's end or npos when the peer left.
std::size_t readHead(platform::Socket& sock, std::string& buf) {
  // Sends a body of the given size twice through the product's upload route, first with
  // Content-Length and then chunked, to a local sink on the cloud port. The sink discards each
  // body and answers with its byte count. During each upload a sampler thread polls the product's
  // resident memory every 10 ms. A run passes when the answer is 200 with the exact byte count and
  // the peak stays under 64 MB. readHead and serveSink share one buffer, so bytes read past a head
  // remain there as the start of the body or of the next request. The program exits 0 only when
  // both runs pass.
  char piece[65536];
  for (;;) {
    // The buffer is checked before any read, so a head already buffered after the previous request
    // is returned without waiting on the socket.
    if (auto end = buf.find("\r\n\r\n"); end != std::string::npos) return end + 4;
    const auto n = sock.readSome(piece, sizeof piece);
    // Zero or a negative count from readSome is taken as the peer gone.
    if (n <= 0) return std::string::npos;
    buf.append(piece, static_cast<std::size_t>(n));
  }
}

// The stand-in cloud: reads every request's body and throws it away, answering with the byte count.
// A chunked body is counted without its framing.
void serveSink(platform::Socket sock, std::atomic<long long>* lastReceived) {
  std::string buf;
  char piece[65536];
  for (;;) {
    const std::size_t headEnd = readHead(sock, buf);
    if (headEnd == std::string::npos) return;
    std::string head = buf.substr(0, headEnd);
    buf.erase(0, headEnd);
    // Only the head is lowercased, so header names match in any case; body bytes stay untouched in
    // buf.
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    long long received = 0;
    auto more = [&] {
      const auto n = sock.readSome(piece, sizeof piece);
      if (n <= 0) return false;
      buf.append(piece, static_cast<std::size_t>(n));
      return true;
    };
    // A chunked head is handled first, even if it also carries a content-length.
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
      for (;;) {
        std::size_t eol;
        while ((eol = buf.find("\r\n")) == std::string::npos) {
          if (!more()) return;
        }
        // The size line is read as hexadecimal; strtoll stops at the CR or at any extension, so
        // "40000\r\n" gives 262144.
        const long long size = std::strtoll(buf.c_str(), nullptr, 16);
        buf.erase(0, eol + 2);
        // A chunk of 262144 bytes means discarding 262146 bytes: the data and the CRLF after it.
        long long left = size + 2;  // the chunk and its line end
        // After the last chunk only the empty line is consumed; trailer lines are not handled.
        if (size == 0) left = 2;    // no trailers: the empty line
        while (left > 0) {
          if (buf.empty() && !more()) return;
          const auto take = std::min<long long>(left, static_cast<long long>(buf.size()));
          buf.erase(0, static_cast<std::size_t>(take));
          left -= take;
        }
        received += size;
        if (size == 0) break;
      }
    } else if (auto at = head.find("content-length:"); at != std::string::npos) {
      // The offset 15 skips "content-length:", and atoll skips the space after it.
      long long left = std::atoll(head.c_str() + at + 15);
      while (left > 0) {
        if (buf.empty() && !more()) return;
        const auto take = std::min<long long>(left, static_cast<long long>(buf.size()));
        buf.erase(0, static_cast<std::size_t>(take));
        left -= take;
        received += take;
      }
    }
    // A head with neither header counts as a zero-length body. The loop then waits for the next
    // request on the same connection.
    lastReceived->store(received);
    const std::string body = "{\"received\":" + std::to_string(received) + "}";
    if (!sock.writeAll("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body)) {
      return;
    }
  }
}

// ok, the elapsed seconds of sending plus answer, the peak product RSS in kB, and the answer text
// for the report.
struct Run {
  bool ok = false;
  double seconds = 0;
  long long peakKb = 0;
  std::string answer;
};

Run upload(pid_t pid, std::uint16_t port, long long bytes, bool chunked) {
  Run run;
  std::atomic<bool> done{false};
  // Starts from the RSS before the upload. Only the sampler writes peak until it is joined, so its
  // load and store need no single atomic step.
  std::atomic<long long> peak{bench::rssKb(pid)};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), bench::rssKb(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  testing_support::RawClient client(port);
  std::string head = "POST /api/v1/upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nContent-Type: application/octet-stream\r\n";
  head += chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(bytes) + "\r\n\r\n";
  const auto start = Clock::now();
  bool sent = client.send(head);
  // The body goes out in 256 KiB pieces, so 100 MB is 400 full pieces and no partial last piece.
  const std::string piece(256 * 1024, 'u');
  char sizeLine[32];
  std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", piece.size());
  for (long long left = bytes; sent && left > 0; left -= static_cast<long long>(piece.size())) {
    const auto n = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(piece.size())));
    if (chunked) {
      // Each chunk's size line is the hex of n, for example "40000\r\n" for a full piece.
      std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", n);
      sent = client.send(sizeLine + piece.substr(0, n) + "\r\n");
    } else {
      sent = client.send(n == piece.size() ? piece : piece.substr(0, n));
    }
  }
  // A zero chunk followed by an empty line ends the chunked body.
  if (sent && chunked) sent = client.send("0\r\n\r\n");
  auto answer = sent ? client.read(false, 60000) : std::nullopt;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // done is set only after the answer arrives, so sampling covers the whole transfer and the
  // proxy's reply.
  done = true;
  sampler.join();
  run.peakKb = peak;
  run.answer = answer ? std::to_string(answer->status) + " " + answer->body : "no answer";
  // The sink counts body bytes without chunk framing, so an exact match proves every byte arrived
  // in both modes.
  run.ok = answer && answer->status == 200 && answer->body == "{\"received\":" + std::to_string(bytes) + "}";
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PRODUCT_PID PRODUCT_PORT CLOUD_PORT MEGABYTES\n", argv[0]);
    return 2;
  }
  const pid_t pid = std::atoi(argv[1]);
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
  const auto cloudPort = static_cast<std::uint16_t>(std::atoi(argv[3]));
  const long long bytes = std::atoll(argv[4]) * 1024 * 1024;

  std::string error;
  auto listener = platform::listenTcp("127.0.0.1", cloudPort, true, &error);
  if (!listener) {
    std::fprintf(stderr, "bench_upload: %s\n", error.c_str());
    return 1;
  }
  std::atomic<long long> lastReceived{0};
  // An accept loop on a detached thread gives each connection its own detached serveSink thread.
  // It stops when accept returns an invalid socket.
  std::thread([&] {
    for (;;) {
      platform::Socket s = listener->accept(&error);
      if (!s.valid()) return;
      std::thread(serveSink, std::move(s), &lastReceived).detach();
    }
  }).detach();

  const long long before = bench::rssKb(pid);
  std::printf("upload through the proxy, %lld MB, product RSS before %.1f MB\n", bytes >> 20, bench::mb(before));
  bool allOk = true;
  for (bool chunked : {false, true}) {
    const Run r = upload(pid, port, bytes, chunked);
    // peakKb is in kB, so 64 * 1024 is the 64 MB goal.
    allOk = allOk && r.ok && r.peakKb < 64 * 1024;
    std::printf("%-28s %6.2f s %8.1f MB/s   peak RSS %6.1f MB  (goal < 64 MB: %s)  answer %s\n",
                chunked ? "chunked from the page" : "with Content-Length", r.seconds,
                static_cast<double>(bytes) / (1 << 20) / r.seconds, bench::mb(r.peakKb),
                r.peakKb < 64 * 1024 ? "met" : "MISSED", r.ok ? "200, every byte counted" : r.answer.c_str());
  }
  std::printf("product VmHWM (peak over its life) %.1f MB, RSS after %.1f MB\n", bench::mb(bench::peakRssKb(pid)),
              bench::mb(bench::rssKb(pid)));
  return allOk ? 0 : 1;
}
