#!/usr/bin/python3
"""A loopback FTP server for the update tests (pyftpdlib), on 127.0.0.1 only.

ftpserver.py ROOT USER PASSWORD [--port N] [--stall NAME] [--drop NAME]

Prints the port it listens on (N, or one the system picks), then serves
ROOT to USER. The options make the named file misbehave after its first
kilobyte: --stall stops sending (the server hangs), --drop ends the server
mid-file.
"""
import argparse
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("root")
parser.add_argument("user")
parser.add_argument("password")
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--stall", action="append", default=[])
parser.add_argument("--drop", action="append", default=[])
args = parser.parse_args()


class Misbehaving:
    def __init__(self, f, mode):
        self.f, self.mode, self.sent = f, mode, 0

    def read(self, n):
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
        for mode_name in ("stall", "drop"):
            if name in getattr(args, mode_name):
                return Misbehaving(f, mode_name)
        return f


authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elr")
handler = FTPHandler
handler.authorizer = authorizer
handler.abstracted_fs = FS
handler.use_sendfile = False
handler.banner = "test server"
server = FTPServer(("127.0.0.1", args.port), handler)
print(server.socket.getsockname()[1], flush=True)
sys.stdout.close()
server.serve_forever()
