#!/usr/bin/env python3
"""A loopback HTTP server that misbehaves on purpose, for the fault tests.

Serves FILE at every path with its full Content-Length and an audio content type, and:
  whole  - sends the whole body, as a well-behaved server would;
  stall  - sends the headers and the first CUT bytes of the body, then sends nothing more while
           keeping the connection open;
  drop   - sends the headers and the first CUT bytes of the body, then closes the connection;
  hang   - reads the request and never answers at all;
  trickle - sends the body in eight pieces, a second apart, so the transfer keeps progressing for
           longer than a short socket timeout;
  slow   - sends the body at CUT bytes a second, in tenths of a second;
  endless - sends a WAV that never ends (FILE's first 44 bytes as its header, then its samples
           over and over), chunked, with no Content-Length, as fast as the client reads;
  status - answers every request with the HTTP status CUT and no body.
Binds 127.0.0.1 on an ephemeral port and prints that port as its first line of output.
Usage: fault_server.py MODE FILE [CUT]   (CUT defaults to a quarter of the file)
"""
import http.server
import socketserver
import sys
import threading
import time

MODE = sys.argv[1]
with open(sys.argv[2], "rb") as f:
    BODY = f.read()
CUT = int(sys.argv[3]) if len(sys.argv) > 3 and int(sys.argv[3]) > 0 else len(BODY) // 4
if MODE == "whole":
    CUT = len(BODY)
WAV_HEADER_BYTES = 44


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_HEAD(self):
        self.send_headers()

    def do_GET(self):
        if MODE == "hang":
            self.stall_forever()
        if MODE == "status":
            self.send_response(CUT)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if MODE == "endless":
            self.send_endless()
            return
        self.send_headers()
        if MODE == "slow":
            self.send_in_pieces(max(1, len(BODY) * 10 // CUT), 0.1)
            return
        if MODE == "trickle":
            self.send_in_pieces(8, 1.0)
            return
        self.wfile.write(BODY[:CUT])
        self.wfile.flush()
        if MODE == "stall":
            self.stall_forever()
        self.close_connection = True

    def send_headers(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/wav")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()

    def send_in_pieces(self, pieces, pause):
        step = len(BODY) // pieces + 1
        for start in range(0, len(BODY), step):
            self.wfile.write(BODY[start:start + step])
            self.wfile.flush()
            time.sleep(pause)
        self.close_connection = True

    def send_endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/wav")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        samples = BODY[WAV_HEADER_BYTES:] or bytes(4096)
        try:
            self.send_chunk(BODY[:WAV_HEADER_BYTES])
            while True:
                self.send_chunk(samples)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def send_chunk(self, data):
        self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")

    def stall_forever(self):
        while True:
            time.sleep(3600)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends when the test closes our standard input (or the test process dies).
    sys.stdin.read()


if __name__ == "__main__":
    main()
