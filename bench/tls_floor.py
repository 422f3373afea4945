#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The floor for a year group connecting at once: a minimal asyncio TLS server that answers
# every request of the class's protocol at once with a canned reply, writing nothing. What
# the class server does beyond it (scoring, the runs on disk, the records) is its own cost.
#
#   tls_floor.py PORT CERT KEY      prints "ready" once it listens
import asyncio
import ssl
import sys

TOKEN = "0123456789abcdef0123456789abcdef"
BEGIN = ('{"token":"%s","run":"r1","questions":1,"seconds":600,"test":"#","pictures":[]}'
         % TOKEN).encode()
REPLIES = {b"/api/begin": BEGIN, b"/api/answer": b'{"ordinal":1,"late":false}',
           b"/api/end": b'{"points":4,"maximum":4,"grade":5,"twelfths":0,"ending":"finished"}'}


async def serve(reader, writer):
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            lines = head.split(b"\r\n")
            path = lines[0].split(b" ")[1]
            length = 0
            for line in lines[1:]:
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            if length:
                await reader.readexactly(length)
            body = REPLIES.get(path, b"{}")
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(body) + body)
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError, ssl.SSLError):
        pass
    finally:
        writer.close()


async def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server = await asyncio.start_server(serve, "127.0.0.1", int(sys.argv[1]), ssl=context,
                                        backlog=1024)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
