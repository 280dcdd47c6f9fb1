#!/usr/bin/env python3
"""A loopback HTTP server that misbehaves on purpose, for the fault tests.

Serves FILE at every path with its full Content-Length and an audio content type, and:
  whole  - sends the whole body, as a well-behaved server would;
  stall  - sends the headers and the first CUT bytes of the body, then sends nothing more while
           keeping the connection open;
  drop   - sends the headers and the first CUT bytes of the body, then closes the connection;
  hang   - reads the request and never answers at all;
  trickle - sends the body in eight pieces, a second apart, so the transfer keeps progressing for
           longer than a short socket timeout.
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


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_HEAD(self):
        self.send_headers()

    def do_GET(self):
        if MODE == "hang":
            self.stall_forever()
        self.send_headers()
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
