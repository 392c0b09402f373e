#!/usr/bin/env python3
"""workbook_corpus.py READER OUTDIR WORKBOOK...: the frames qev_xls_reader sends for each workbook
(its opening, then every sheet asked for in turn), one corpus file per workbook."""
import socket, struct, subprocess, sys, os
reader, outdir = sys.argv[1], sys.argv[2]
def rx(s, n):
    d=b""
    while len(d)<n:
        c=s.recv(n-len(d))
        if not c: return None
        d+=c
    return d
for wb in sys.argv[3:]:
    a,b = socket.socketpair()
    p = subprocess.Popen([reader, wb], stdin=b, stdout=b, stderr=subprocess.DEVNULL); b.close()
    out=b""
    h=rx(a,4)
    if h is None: continue
    (n,)=struct.unpack("<I",h); pl=rx(a,n); out+=h+pl
    if pl[5]==0:
        (cnt,)=struct.unpack_from("<H",pl,6)
        for i in range(cnt):
            a.sendall(struct.pack("<IBH",3,ord("S"),i))
            h=rx(a,4)
            if h is None: break
            (n,)=struct.unpack("<I",h); out+=h+rx(a,n)
    a.close(); p.wait()
    name=os.path.splitext(os.path.basename(wb))[0]
    if len(out) > 40000: out = out[:40000]
    open(os.path.join(outdir,name+".bin"),"wb").write(out)
