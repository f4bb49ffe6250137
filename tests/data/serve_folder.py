# A local web server for the browser test: serves the folder given as the
# first argument on 127.0.0.1, on a free port that it writes into the file
# given as the second. The bytes of a "%" escape name the file, as on an
# ordinary web server; http.server's own handler would decode them as UTF-8
# and miss a file named in ISO-8859-1.
import http.server
import os
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def translate_path(self, path):
        path = path.split('?', 1)[0].split('#', 1)[0]
        return os.path.join(os.getcwd(), os.fsdecode(urllib.parse.unquote_to_bytes(path)).lstrip('/'))

    def log_message(self, *args):
        pass


os.chdir(sys.argv[1])
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
with open(sys.argv[2] + '.part', 'w') as port:
    port.write(str(server.server_address[1]))
os.rename(sys.argv[2] + '.part', sys.argv[2])
server.serve_forever()
