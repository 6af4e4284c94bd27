#!/usr/bin/env python3
"""A small HTTPS server for the page loader's tests: python3 tls_page_server.py CERT KEY.

Prints "<port> <pid>" on its first line, then serves on 127.0.0.1 until killed:
  /page             200, a short HTML page
  /big              200, 64 KiB
  /missing          404
  /redirect?to=URL  302 to URL
  /loop             302 to /loop
"""
import http.server
import os
import ssl
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", location=None):
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/page":
            self.reply(200, b'<a href="list.aspx?t=2">TV</a>')
        elif url.path == "/big":
            self.reply(200, b"x" * 65536)
        elif url.path == "/redirect":
            self.reply(302, location=urllib.parse.parse_qs(url.query)["to"][0])
        elif url.path == "/loop":
            self.reply(302, location="/loop")
        else:
            self.reply(404)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], os.getpid(), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
