#!/usr/bin/python3
"""A stand-in FTP server for the tests, on 127.0.0.1 only.

  ftp_server.py --root DIR --port-file FILE --log FILE [--user NAME]
                [--tls CERT KEY] [--mute] [--no-mlsd]

The password comes from the environment (TILL_FTP_TEST_PASSWORD), so that it
shows in no process list. With --tls, TLS is required on the command and the
data connections. With --mute the server accepts connections and never says
a word (a dead peer); with --no-mlsd it knows only the plain listing. The chosen port is written to the port file once the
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

    def issue(subject, serial, extensions, issuer=None, issuer_key=None):
        key = crypto.PKey()
        key.generate_key(crypto.TYPE_RSA, 2048)
        cert = crypto.X509()
        cert.set_version(2)
        cert.get_subject().CN = subject
        cert.set_serial_number(serial)
        cert.gmtime_adj_notBefore(-3600)
        cert.gmtime_adj_notAfter(86400)
        cert.set_issuer(issuer.get_subject() if issuer else cert.get_subject())
        cert.set_pubkey(key)
        cert.add_extensions([crypto.X509Extension(*e) for e in extensions])
        cert.sign(issuer_key or key, "sha256")
        return cert, key

    ca, ca_key = issue("till test CA", 1, [
        (b"basicConstraints", True, b"CA:TRUE"),
        (b"keyUsage", True, b"keyCertSign, cRLSign"),
    ])
    srv, srv_key = issue("127.0.0.1", 2, [
        (b"basicConstraints", True, b"CA:FALSE"),
        (b"subjectAltName", False, b"IP:127.0.0.1"),
        (b"extendedKeyUsage", False, b"serverAuth"),
    ], ca, ca_key)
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
    p.add_argument("--no-mlsd", action="store_true")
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
    if a.no_mlsd:  # an older server: the plain listing only
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in ("MLSD", "MLST")}
    Handler.authorizer = auth
    Handler.auth_failed_timeout = 0.1
    Handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 32
    write_port(a.port_file, server.socket.getsockname()[1])
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
