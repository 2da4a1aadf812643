#!/usr/bin/python3
"""A stand-in FTP server for the tests, on 127.0.0.1 only.

  ftp_server.py --root DIR --port-file FILE --log FILE [--user NAME]
                [--tls CERT KEY] [--mute]

The password comes from the environment (TILL_FTP_TEST_PASSWORD), so that it
shows in no process list. With --tls, TLS is required on the command and the
data connections. With --mute the server accepts connections and never says
a word (a dead peer). The chosen port is written to the port file once the
server listens. The log has one line per command received: "TLS" or "PLAIN"
(the state of the command connection when it came) and the command; the
argument of PASS is never written.
"""
import argparse
import os
import socket
import sys
import time


def make_cert(cert_path, key_path, ca_path):
    """A test CA and a server certificate for 127.0.0.1 signed by it."""
    from OpenSSL import crypto

    def key():
        k = crypto.PKey()
        k.generate_key(crypto.TYPE_RSA, 2048)
        return k

    ca_key = key()
    ca = crypto.X509()
    ca.set_version(2)
    ca.get_subject().CN = "till test CA"
    ca.set_serial_number(1)
    ca.gmtime_adj_notBefore(-3600)
    ca.gmtime_adj_notAfter(86400)
    ca.set_issuer(ca.get_subject())
    ca.set_pubkey(ca_key)
    ca.add_extensions([
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
        crypto.X509Extension(b"keyUsage", True, b"keyCertSign, cRLSign"),
    ])
    ca.sign(ca_key, "sha256")

    srv_key = key()
    srv = crypto.X509()
    srv.set_version(2)
    srv.get_subject().CN = "127.0.0.1"
    srv.set_serial_number(2)
    srv.gmtime_adj_notBefore(-3600)
    srv.gmtime_adj_notAfter(86400)
    srv.set_issuer(ca.get_subject())
    srv.set_pubkey(srv_key)
    srv.add_extensions([
        crypto.X509Extension(b"basicConstraints", True, b"CA:FALSE"),
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
        crypto.X509Extension(b"extendedKeyUsage", False, b"serverAuth"),
    ])
    srv.sign(ca_key, "sha256")
    with open(cert_path, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, srv))
    with open(key_path, "wb") as f:
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, srv_key))
    with open(ca_path, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, ca))


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, path)


def mute(port_file):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    write_port(port_file, s.getsockname()[1])
    held = []
    while True:
        conn, _ = s.accept()
        held.append(conn)  # kept open, never answered


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root")
    p.add_argument("--port-file")
    p.add_argument("--log")
    p.add_argument("--user", default="kasa")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--make-cert", nargs=3, metavar=("CERT", "KEY", "CA"))
    p.add_argument("--mute", action="store_true")
    a = p.parse_args()
    if a.make_cert:
        make_cert(*a.make_cert)
        return
    if a.mute:
        mute(a.port_file)
        return

    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.CRITICAL)
    log = open(a.log, "a", buffering=1)
    password = os.environ.get("TILL_FTP_TEST_PASSWORD", "")
    auth = DummyAuthorizer()
    auth.add_user(a.user, password, a.root, perm="elradfmwMT")
    base = TLS_FTPHandler if a.tls else FTPHandler

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            secure = bool(getattr(self, "_ssl_established", False))
            shown = "PASS ****" if cmd == "PASS" else line
            log.write(("TLS " if secure else "PLAIN ") + shown + "\n")
            return super().pre_process_command(line, cmd, arg)

    class DataHandler(TLS_DTPHandler):
        # A client may begin the data connection's handshake before it sends
        # the transfer command; the stock handler takes that early traffic
        # for a closed peer and drops the connection.
        def readable(self):
            if self._ssl_accepting or self._ssl_want_read:
                return True
            if not self.receive and not self._initialized:
                return False
            return super().readable()

    if a.tls:
        Handler.dtp_handler = DataHandler
        Handler.certfile, Handler.keyfile = a.tls
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    Handler.authorizer = auth
    Handler.auth_failed_timeout = 0.1
    Handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 32
    write_port(a.port_file, server.socket.getsockname()[1])
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
