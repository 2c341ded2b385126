#!/usr/bin/python3
"""A loopback FTP server for the update tests (pyftpdlib), on 127.0.0.1 only.

ftpserver.py ROOT USER PASSWORD [--port N] [--tls PEM] [--stall NAME] [--drop NAME]
             [--drip NAME] [--hold NAME]

Prints the port it listens on (N, or one the system picks), then serves
ROOT to USER, a thread per session, offering explicit TLS with --tls. The
options make the named file misbehave: after its first kilobyte --stall
stops sending (the session hangs) and --drop ends the server mid-file;
--drip sends it at 2 bytes a second; --hold sends it whole, then keeps the
data connection open without a byte more.
"""
import argparse
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

parser = argparse.ArgumentParser()
parser.add_argument("root")
parser.add_argument("user")
parser.add_argument("password")
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--tls", help="PEM file with the certificate and its key: TLS offered")
parser.add_argument("--stall", action="append", default=[])
parser.add_argument("--drop", action="append", default=[])
parser.add_argument("--drip", action="append", default=[])
parser.add_argument("--hold", action="append", default=[])
args = parser.parse_args()


class Misbehaving:
    def __init__(self, f, mode):
        self.f, self.mode, self.sent = f, mode, 0

    def read(self, n):
        if self.mode == "drip":
            time.sleep(0.5)
            return self.f.read(1)
        if self.mode == "hold":
            data = self.f.read(n)
            if not data:
                time.sleep(3600)
            return data
        if self.sent >= 1024 and self.mode == "stall":
            time.sleep(3600)
        if self.sent >= 1024 and self.mode == "drop":
            os._exit(0)
        data = self.f.read(min(n, 1024))
        self.sent += len(data)
        return data

    def __getattr__(self, name):
        return getattr(self.f, name)


class FS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        name = os.path.basename(filename)
        for mode_name in ("stall", "drop", "drip", "hold"):
            if name in getattr(args, mode_name):
                return Misbehaving(f, mode_name)
        return f


authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elr")
handler = FTPHandler
if args.tls:
    handler = TLS_FTPHandler
    handler.certfile = args.tls
handler.authorizer = authorizer
handler.abstracted_fs = FS
handler.use_sendfile = False
handler.banner = "test server"
# A fixed port may still be held for a moment by the server of a test that
# just ended: try again for a few seconds before giving up.
for attempt in range(50):
    try:
        server = ThreadedFTPServer(("127.0.0.1", args.port), handler)
        break
    except OSError:
        if args.port == 0 or attempt == 49:
            raise
        time.sleep(0.2)
print(server.socket.getsockname()[1], flush=True)
sys.stdout.close()
server.serve_forever()
