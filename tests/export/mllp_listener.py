#!/usr/bin/python3
"""An MLLP receiver for the tests, on python3-hl7's MLLP server (hl7.mllp).

Usage: mllp_listener.py MODE RECEIVED_FILE

Listens on 127.0.0.1 on a free port, prints the port on its first line of
standard output, and for each connection reads one MLLP block, writes its
bytes to RECEIVED_FILE, and then, by MODE:
  accept   answers with hl7's own ACK (create_ack) with MSA-1 AA;
  error    answers AE, with an MSA-3 text and an ERR segment;
  close    closes the connection without answering;
  silent   keeps the connection open and never answers.
It runs until it is killed.
"""
import asyncio
import sys

import hl7
import hl7.mllp

ERROR_TEXT = "Образец не найден в ЛИС | код 17"


async def main(mode, received_file):
    async def on_connection(reader, writer):
        block = await reader.readblock()
        with open(received_file, "wb") as out:
            out.write(block)
        message = hl7.parse(block.decode("utf-8"))
        if mode == "accept":
            writer.writemessage(message.create_ack("AA"))
        elif mode == "error":
            ack = message.create_ack("AE")
            # MSA-3 text message, and ERR-3 (CWE) / ERR-8 user message.
            ack_text = str(ack).rstrip("\r") + "|" + ERROR_TEXT.replace("|", "\\F\\")
            ack_text += "\rERR|||207^Application internal error^HL70357|E||||Повторите позже"
            writer.writeblock(ack_text.encode("utf-8"))
        elif mode == "close":
            writer.close()
            return
        elif mode == "silent":
            await asyncio.sleep(3600)
        await writer.drain()
        writer.close()

    server = await hl7.mllp.start_hl7_server(on_connection, host="127.0.0.1", port=0, encoding="utf-8")
    port = server.sockets[0].getsockname()[1]
    print(port, flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
