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
  status - answers every request with the HTTP status CUT and no body;
  page_endless - an HTML page that never ends, chunked, as fast as the client reads;
  gzip_bomb - an HTML page of a few MB sent gzip-encoded, with its Content-Length, that inflates
           to 4 GiB;
  gzip_endless - FILE's content type served gzip-encoded and chunked, inflating without end;
  page_slow - an HTML page that never ends, a few bytes every half second;
  rtsp_page - an HTML page whose og:audio and <audio> name an rtsp:// address on this server;
  headers - serves FILE whole, and prints each request as "request PATH" followed by one
           "header NAME: VALUE" line per header on standard output.
Binds 127.0.0.1 on an ephemeral port and prints that port as its first line of output.
Usage: fault_server.py MODE FILE [CUT]   (CUT defaults to a quarter of the file)
"""
import http.server
import socketserver
import sys
import threading
import time
import zlib

MODE = sys.argv[1]
with open(sys.argv[2], "rb") as f:
    BODY = f.read()
CUT = int(sys.argv[3]) if len(sys.argv) > 3 and int(sys.argv[3]) > 0 else len(BODY) // 4
if MODE in ("whole", "headers"):
    CUT = len(BODY)
WAV_HEADER_BYTES = 44
BOMB_INFLATED_BYTES = 4 << 30
ZEROS = bytes(16 << 20)
GZIP_HEADER = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff"


def deflated(data):
    """Raw deflate blocks of `data`, not final, ending byte-aligned (a full flush), so that such
    pieces can be sent one after the other as one stream."""
    encoder = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
    return encoder.compress(data) + encoder.flush(zlib.Z_FULL_FLUSH)


ZEROS_DEFLATED = deflated(ZEROS)
FINAL_BLOCK = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS).flush()


def gzip_bomb():
    """A gzip member of BOMB_INFLATED_BYTES zeros, its trailer's CRC and size right."""
    crc = 0
    for _ in range(BOMB_INFLATED_BYTES // len(ZEROS)):
        crc = zlib.crc32(ZEROS, crc)
    trailer = crc.to_bytes(4, "little") + (BOMB_INFLATED_BYTES % (1 << 32)).to_bytes(4, "little")
    return (GZIP_HEADER + ZEROS_DEFLATED * (BOMB_INFLATED_BYTES // len(ZEROS)) + FINAL_BLOCK +
            trailer)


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
        if MODE == "page_endless":
            self.send_endless_page()
            return
        if MODE == "page_slow":
            self.send_slow_page()
            return
        if MODE == "gzip_bomb":
            self.send_gzip_bomb()
            return
        if MODE == "gzip_endless":
            self.send_endless_gzip()
            return
        if MODE == "rtsp_page":
            self.send_rtsp_page()
            return
        if MODE == "headers":
            print("request " + self.path, flush=True)
            for name, value in self.headers.items():
                print("header %s: %s" % (name, value), flush=True)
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

    def start_chunked(self, content_type, encoding=None):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()

    def send_endless_page(self):
        self.start_chunked("text/html; charset=utf-8")
        paragraph = b"<p>" + b"la " * 20000 + b"</p>\n"
        try:
            self.send_chunk(b"<!DOCTYPE html><html><head><title>Endless</title></head><body>")
            while True:
                self.send_chunk(paragraph)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def send_slow_page(self):
        self.start_chunked("text/html; charset=utf-8")
        try:
            self.send_chunk(b"<!DOCTYPE html><html><head><title>Slow</title></head><body>")
            while True:
                time.sleep(0.5)
                self.send_chunk(b"<p>la</p>")
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def send_gzip_bomb(self):
        body = BOMB
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def send_endless_gzip(self):
        self.start_chunked("audio/wav", "gzip")
        try:
            self.send_chunk(GZIP_HEADER + deflated(BODY))
            while True:
                self.send_chunk(ZEROS_DEFLATED)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def send_rtsp_page(self):
        address = "rtsp://127.0.0.1:%d/song" % self.server.server_address[1]
        page = ("<!DOCTYPE html><html><head><title>Radio</title>"
                '<meta property="og:audio" content="%s">'
                '<meta property="og:audio:type" content="audio/mpeg">'
                '</head><body><audio src="%s"></audio></body></html>' % (address, address))
        body = page.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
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


BOMB = gzip_bomb() if MODE == "gzip_bomb" else b""


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends when the test closes our standard input (or the test process dies).
    sys.stdin.read()


if __name__ == "__main__":
    main()
