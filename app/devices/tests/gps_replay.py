#!/usr/bin/env python3
"""Replays an NMEA log through gpsd with gpsd's own fake-receiver machinery
(the module behind gpsfake): starts gpsd on PORT with a fake serial receiver,
waits until the file READY exists (the client watches), writes each sentence
once, then keeps gpsd running until the file DONE exists.

    gps_replay.py PORT LOG READY DONE
"""
import os
import sys
import time

import gps.fake as fake

port, log, ready, done = sys.argv[1:5]
session = fake.TestSession(port=port, options="-n")
session.spawn()
try:
    name = session.gps_add(log)
    receiver = session.fakegpslist[name]
    deadline = time.time() + 60
    while not os.path.exists(ready) and time.time() < deadline:
        time.sleep(0.05)
    for sentence in receiver.testload.sentences:
        receiver.write(sentence)
        time.sleep(0.1)
    print("replayed", len(receiver.testload.sentences), "sentences", flush=True)
    while not os.path.exists(done) and time.time() < deadline:
        time.sleep(0.05)
finally:
    session.cleanup()
