#!/usr/bin/python3
"""An MLLP receiver that keeps every message, for the send queue's tests.

Usage: mllp_count_listener.py PORT RECEIVED_DIR

Listens on 127.0.0.1:PORT (0: a free port), prints the port on its first line
of standard output, and for each connection reads one MLLP block with
python3-hl7's MLLP server (hl7.mllp), writes its bytes to RECEIVED_DIR/N.hl7
(N counting from 1), and answers with hl7's own ACK, MSA-1 AA. Runs until it
is killed.
"""
import asyncio
import os
import sys

import hl7
import hl7.mllp


async def main(port, received_dir):
    count = 0

    async def on_connection(reader, writer):
        nonlocal count
        block = await reader.readblock()
        count += 1
        with open(os.path.join(received_dir, "%d.hl7" % count), "wb") as out:
            out.write(block)
        writer.writemessage(hl7.parse(block.decode("utf-8")).create_ack("AA"))
        await writer.drain()
        writer.close()

    server = await hl7.mllp.start_hl7_server(on_connection, host="127.0.0.1", port=port, encoding="utf-8",
                                             reuse_address=True)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), sys.argv[2]))
