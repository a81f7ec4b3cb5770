/* Measures the time from exec of the product to its first 200 answer on a local route, several times. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* For each of RUNS runs, waits until nothing answers a connect on PORT, forks and execs PROGRAM
   with the current environment, then asks PATH every 100 µs until a 200 status line arrives, the
   child exits, or 5 s pass. Each successful run prints its elapsed milliseconds on a line of its
   own. The child is stopped before the next run begins, and the first failing run ends the program
   with 1. */
extern char** environ;

static double nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  /* Seconds and nanoseconds become milliseconds: tv_sec 2 and tv_nsec 500000 give 2000.5. */
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void pause100us(void) {
  struct timespec ts = {0, 100 * 1000};
  nanosleep(&ts, NULL);
}

static int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  /* Closing with a reset leaves no TIME_WAIT entry behind, so the next run starts from a clean port. */
  struct linger lg = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* One request; 1 when the status line says 200. Only the status line matters here. */
static int askOnce(int port, const char* path) {
  int fd = connectTo(port);
  if (fd < 0) return 0;
  char req[512];
  int n = snprintf(req, sizeof req, "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n", path, port);
  int ok = 0;
  if (write(fd, req, (size_t)n) == n) {
    char buf[64];
    size_t got = 0;
    /* Reads until the 12 bytes of "HTTP/1.1 200" could be present, keeping one byte of buf for the
       terminator; on EOF or error the length check below fails. */
    while (got < 12) {
      ssize_t r = read(fd, buf + got, sizeof buf - 1 - got);
      if (r <= 0) break;
      got += (size_t)r;
    }
    buf[got] = '\0';
    ok = got >= 12 && strncmp(buf, "HTTP/1.1 200", 12) == 0;
  }
  close(fd);
  return ok;
}

/* Used before each run to wait until the previous instance has let go of the port. */
static int portListening(int port) {
  int fd = connectTo(port);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

static void stopChild(pid_t pid) {
  kill(pid, SIGTERM);
  /* 300 polls 10 ms apart give the child about 3 s to exit before SIGKILL. */
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, NULL);
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s RUNS PORT PATH PROGRAM\n", argv[0]);
    return 2;
  }
  int runs = atoi(argv[1]);
  int port = atoi(argv[2]);
  const char* path = argv[3];
  char* program = argv[4];
  for (int run = 0; run < runs; ++run) {
    double waitUntil = nowMs() + 5000;
    while (portListening(port)) {
      if (nowMs() > waitUntil) {
        fprintf(stderr, "port %d still taken before run %d\n", port, run + 1);
        return 1;
      }
      pause100us();
    }
    /* Taken before fork, so fork and exec count in the measured time. */
    double start = nowMs();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      /* If this helper is killed mid-run, the product must not outlive it and keep the port. */
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      /* The program gets no arguments beyond its own path as argv[0]. */
      char* args[] = {program, NULL};
      execve(program, args, environ);
      _exit(127);
    }
    double deadline = start + 5000;
    int answered = 0;
    while (nowMs() < deadline) {
      if (askOnce(port, path)) {
        answered = 1;
        break;
      }
      /* A child that already exited ends the run at once instead of waiting out the 5 s. */
      if (waitpid(pid, NULL, WNOHANG) == pid) {
        fprintf(stderr, "program exited before answering (run %d)\n", run + 1);
        return 1;
      }
      pause100us();
    }
    double elapsed = nowMs() - start;
    stopChild(pid);
    if (!answered) {
      fprintf(stderr, "no answer within 5 s (run %d)\n", run + 1);
      return 1;
    }
    printf("%.3f\n", elapsed);
    fflush(stdout);
  }
  return 0;
}
