#!/usr/bin/python3
"""A local mail server for the mail client's tests (aiosmtpd).

Usage: mail_server.py FOLDER [--cert CERT --key KEY] [--user USER:PASSWORD]

Listens on 127.0.0.1 at a free port and writes "port N" to FOLDER/ready.
Each message received is parsed with the email module and described in
FOLDER/<n>.json: envelope, headers, whether it came over TLS and
authenticated, and each attachment's file name with its decoded bytes (hex). Offers
STARTTLS when a certificate is given; with a user it demands AUTH (inside
TLS). Runs until stdin closes or it is terminated.
"""
import argparse
import email
import email.policy
import json
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.compat32)
        attachments = []
        for part in message.walk():
            if part.get_filename():
                attachments.append({"filename": part.get_filename(),
                                    "content_type": part.get_content_type(),
                                    "hex": (part.get_payload(decode=True) or b"").hex()})
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": message["From"], "to": message["To"], "subject": message["Subject"],
            "date": message["Date"], "mailer": message["X-Mailer"],
            "multipart": message.is_multipart(), "defects": [str(d) for d in message.defects],
            "tls": session.ssl is not None, "authenticated": bool(session.authenticated),
            "attachments": attachments,
        }
        self.count += 1
        path = os.path.join(self.folder, "%d.json" % self.count)
        with open(path + ".tmp", "w") as out:
            json.dump(record, out)
        os.rename(path + ".tmp", path)
        return "250 OK"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    # Refused handshakes are what some tests expect: no tracebacks for them.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    args = parser.parse_args()
    kwargs = {}
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        kwargs["tls_context"] = context
    if args.user:
        user, password = args.user.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = mechanism == "PLAIN" and auth_data.login.decode() == user and auth_data.password.decode() == password
            return AuthResult(success=ok)

        kwargs["authenticator"] = authenticator
        kwargs["auth_required"] = True
        kwargs["auth_require_tls"] = True
    port = free_port()
    controller = Controller(Recorder(args.folder), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    with open(os.path.join(args.folder, "ready.tmp"), "w") as out:
        out.write("port %d\n" % port)
    os.rename(os.path.join(args.folder, "ready.tmp"), os.path.join(args.folder, "ready"))
    try:
        while sys.stdin.read(1):
            pass
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
