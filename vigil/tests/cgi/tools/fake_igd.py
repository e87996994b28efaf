#!/usr/bin/python3
"""A small UPnP Internet gateway for the port-forwarding tests, for what a
real gateway (miniupnpd) will not do on request.

Run inside the gateway's network namespace: answers SSDP searches for the
gateway device on --lan (port 1900 of the multicast group), serves its
description and the SOAP actions of its WAN IP connection on --lan:--port.
Prints "READY" once it listens and "SOAP <path> <action> <external port>"
for every action it receives. Options script its faults. Ends when standard input closes.
"""
import argparse
import os
import re
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GROUP = "239.255.255.250"
IGD = "urn:schemas-upnp-org:device:InternetGatewayDevice:1"
WANIP = "urn:schemas-upnp-org:service:WANIPConnection:1"
CIF = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1"


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def description(args):
    base = "<URLBase>%s</URLBase>" % args.url_base if args.url_base else ""
    return (
        '<?xml version="1.0"?>\n<root xmlns="urn:schemas-upnp-org:device-1-0">'
        "<specVersion><major>1</major><minor>0</minor></specVersion>%s"
        "<device><deviceType>%s</deviceType><friendlyName>fake</friendlyName>"
        "<modelDescription>%s</modelDescription><UDN>uuid:fake-igd</UDN>"
        "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
        "<modelDescription>not the root</modelDescription><UDN>uuid:fake-wan</UDN>"
        "<serviceList><service><serviceType>%s</serviceType><serviceId>urn:upnp-org:serviceId:WANCommonIFC1"
        "</serviceId><controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL>"
        "<SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
        "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
        "<UDN>uuid:fake-conn</UDN><serviceList><service><serviceType>%s</serviceType>"
        "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>"
        "<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
        "</device></deviceList></device></deviceList></device></root>\n"
        % (base, IGD, args.model, CIF, WANIP))


def envelope(body):
    return ('<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>%s</s:Body></s:Envelope>\r\n'
            % body)


def fault(code):
    return envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                    '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                    '<errorDescription>scripted</errorDescription></UPnPError></detail></s:Fault>' % code)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lan", required=True)
    ap.add_argument("--port", type=int, default=5000)
    ap.add_argument("--model", default="Fake &amp; gateway &lt;1&gt;", help="the root modelDescription, as XML text")
    ap.add_argument("--url-base", default="")
    ap.add_argument("--add-error", type=int, default=0, help="answer AddPortMapping with this UPnP error")
    ap.add_argument("--other-client", default="", help="report mappings for this internal client")
    ap.add_argument("--trickle", type=float, default=0, help="send every HTTP reply one byte per this many seconds")
    ap.add_argument("--endless-list", action="store_true", help="a mapping for every index asked")
    ap.add_argument("--huge-description", type=int, default=0,
                    help="pad the description to this many MB; prints DESC SENT or DESC CUT")
    ap.add_argument("--plain-refusal", default="", help="answer this action with a 404 page, no UPnP fault")
    ap.add_argument("--huge-soap", type=int, default=0,
                    help="pad every SOAP answer to this many MB; prints SOAP SENT or SOAP CUT")
    ap.add_argument("--soap-framing", choices=("length", "close", "chunked"), default="length",
                    help="how SOAP answers end: their Content-Length, the connection's close, chunks")
    args = ap.parse_args()

    mappings = {}
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def reply(self, status, body, ctype='text/xml; charset="utf-8"'):
            data = body.encode()
            framing = args.soap_framing if self.command == "POST" else "length"
            if framing == "chunked":
                # Two chunks, the second split off in the middle of the text.
                half = len(data) // 2
                data = b"%x\r\n%s\r\n%x\r\n%s\r\n0\r\n\r\n" % (half, data[:half], len(data) - half, data[half:])
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            if framing == "length":
                self.send_header("Content-Length", str(len(data)))
            elif framing == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            if args.trickle:
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(args.trickle)
                return
            self.wfile.write(data)

        def send_response(self, code, message=None):
            # A trickled reply trickles its head too.
            BaseHTTPRequestHandler.send_response(self, code, message)
            if args.trickle:
                head = b"".join(self._headers_buffer)
                self._headers_buffer = []
                for i in range(len(head)):
                    self.wfile.write(head[i:i + 1])
                    self.wfile.flush()
                    time.sleep(args.trickle)

        def do_GET(self):
            if self.path == "/rootDesc.xml" and args.huge_description:
                text = description(args)
                pad = b"<!--" + b"x" * (args.huge_description << 20) + b"-->"
                data = text.encode().replace(b"</root>", pad + b"</root>")
                self.send_response(200)
                self.send_header("Content-Type", 'text/xml; charset="utf-8"')
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Connection", "close")
                self.end_headers()
                try:
                    for at in range(0, len(data), 65536):
                        self.wfile.write(data[at:at + 65536])
                    say("DESC SENT")
                except OSError:
                    say("DESC CUT")
            elif self.path == "/rootDesc.xml":
                self.reply(200, description(args))
            else:
                self.reply(404, "")

        def huge_soap(self, action):
            pad = b"<Pad>" + b"x" * (args.huge_soap << 20) + b"</Pad>"
            data = envelope('<u:%sResponse xmlns:u="%s"><NewExternalIPAddress>11.22.33.44</NewExternalIPAddress>'
                            '</u:%sResponse>' % (action, WANIP, action)).encode().replace(b"</s:Body>",
                                                                                         pad + b"</s:Body>")
            self.send_response(200)
            self.send_header("Content-Type", 'text/xml; charset="utf-8"')
            if args.soap_framing == "length":
                self.send_header("Content-Length", str(len(data)))
            elif args.soap_framing == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                for at in range(0, len(data), 65536):
                    piece = data[at:at + 65536]
                    if args.soap_framing == "chunked":
                        piece = b"%x\r\n%s\r\n" % (len(piece), piece)
                    self.wfile.write(piece)
                if args.soap_framing == "chunked":
                    self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
                say("SOAP SENT")
            except OSError:
                say("SOAP CUT")
            self.close_connection = True

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
            action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]

            def arg(name):
                m = re.search(r"<%s>([^<]*)</%s>" % (name, name), body)
                return m.group(1) if m else ""

            say("SOAP %s %s %s" % (self.path, action, arg("NewExternalPort")))
            if args.huge_soap:
                self.huge_soap(action)
                return
            if action == args.plain_refusal:
                self.reply(404, "<html><body>Not Found</body></html>", "text/html")
                return

            def ok(inner=""):
                service = CIF if self.path == "/ctl/CmnIfCfg" else WANIP
                self.reply(200, envelope('<u:%sResponse xmlns:u="%s">%s</u:%sResponse>'
                                         % (action, service, inner, action)))

            if action == "GetStatusInfo":
                ok("<NewConnectionStatus>Connected</NewConnectionStatus><NewLastConnectionError>ERROR_NONE"
                   "</NewLastConnectionError><NewUptime>10</NewUptime>")
            elif action == "GetExternalIPAddress":
                ok("<NewExternalIPAddress>11.22.33.44</NewExternalIPAddress>")
            elif action == "GetConnectionTypeInfo":
                ok("<NewConnectionType>IP_Routed</NewConnectionType><NewPossibleConnectionTypes>IP_Routed"
                   "</NewPossibleConnectionTypes>")
            elif action == "GetCommonLinkProperties":
                ok("<NewWANAccessType>Ethernet</NewWANAccessType><NewLayer1UpstreamMaxBitRate>1000"
                   "</NewLayer1UpstreamMaxBitRate><NewLayer1DownstreamMaxBitRate>1000"
                   "</NewLayer1DownstreamMaxBitRate><NewPhysicalLinkStatus>Up</NewPhysicalLinkStatus>")
            elif action == "AddPortMapping":
                if args.add_error:
                    self.reply(500, fault(args.add_error))
                    return
                with lock:
                    mappings[(arg("NewProtocol"), arg("NewExternalPort"))] = (
                        arg("NewInternalClient"), arg("NewInternalPort"), arg("NewPortMappingDescription"))
                ok()
            elif action == "GetSpecificPortMappingEntry":
                with lock:
                    m = mappings.get((arg("NewProtocol"), arg("NewExternalPort")))
                if m is None:
                    self.reply(500, fault(714))
                    return
                client = args.other_client or m[0]
                ok("<NewInternalPort>%s</NewInternalPort><NewInternalClient>%s</NewInternalClient><NewEnabled>1"
                   "</NewEnabled><NewPortMappingDescription>%s</NewPortMappingDescription><NewLeaseDuration>0"
                   "</NewLeaseDuration>" % (m[1], client, m[2]))
            elif action == "GetGenericPortMappingEntry" and args.endless_list:
                index = int(arg("NewPortMappingIndex") or "0")
                ok("<NewRemoteHost></NewRemoteHost><NewExternalPort>%d</NewExternalPort><NewProtocol>TCP"
                   "</NewProtocol><NewInternalPort>%d</NewInternalPort><NewInternalClient>10.77.0.2"
                   "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>m%d"
                   "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration>"
                   % (1000 + index % 60000, 1000 + index % 60000, index))
            elif action == "GetGenericPortMappingEntry":
                self.reply(500, fault(713))
            elif action == "DeletePortMapping":
                with lock:
                    found = mappings.pop((arg("NewProtocol"), arg("NewExternalPort")), None)
                if found is None:
                    self.reply(500, fault(714))
                else:
                    ok()
            else:
                self.reply(500, fault(401))

    http = ThreadingHTTPServer((args.lan, args.port), Handler)
    threading.Thread(target=http.serve_forever, daemon=True).start()

    ssdp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    ssdp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ssdp.bind(("", 1900))
    ssdp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    socket.inet_aton(GROUP) + socket.inet_aton(args.lan))
    location = "http://%s:%d/rootDesc.xml" % (args.lan, args.port)

    def serve_ssdp():
        while True:
            data, peer = ssdp.recvfrom(2048)
            text = data.decode("latin-1")
            if not text.startswith("M-SEARCH"):
                continue
            m = re.search(r"^ST:\s*(\S+)", text, re.M | re.I)
            st = m.group(1) if m else ""
            if st not in (IGD, "ssdp:all", "upnp:rootdevice"):
                continue
            reply = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: %s\r\nUSN: uuid:fake-igd::%s\r\nEXT:\r\n"
                     "SERVER: fake UPnP/1.0 igd/1\r\nLOCATION: %s\r\n\r\n" % (IGD, IGD, location))
            ssdp.sendto(reply.encode(), peer)

    threading.Thread(target=serve_ssdp, daemon=True).start()
    say("READY %d" % args.port)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
