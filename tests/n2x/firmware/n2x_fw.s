| Test firmware of the Nord Lead 2x board, for the emulator's tests.
| Boots both DSPs through the host-port window that writes both (the DSP
| program follows as "dspboot": a count, then that many 24-bit words),
| reads byte 0 of the EEPROM over the I2C lines of port GP into D6, shows a
| lone "1" on the display (the end of the boot), then reads MIDI from the
| SCI: a note-on sends note << 12 to DSP B (a note-off or velocity 0 sends
| 0), waits for DSP B's echo and sends a note-on with the echoed note (and
| the note-on's velocity) back out of the SCI. Right after the boot it gives
| DSP B host command $72 and keeps what DSP B has answered at once (or 0)
| at $100000.
	.text
	.long	0x001ffff0		| initial stack
	.long	start			| reset; the board starts at $c2 anyway
	.org	0x40
	.ascii	"nr2\0nL2\0"		| firmware signature
	.org	0xc2
start:
	move.w	#0x2700,%sr
	lea	0x1ffff0,%sp
	move.w	#0x7f00,0xfffa04	| SYNCR: 16.8 MHz
	move.w	#0x000c,0xfffc0a	| SCCR1: TE, RE

	| the DSP boot program, to both DSPs at once
	lea	dspboot,%a0
	move.l	(%a0)+,%d0
1:	move.l	(%a0)+,%d1
	bsr	sendboth
	subq.l	#1,%d0
	bne.s	1b

	bsr	eeprom0

	move.b	#0xb9,0x200011		| host command $72 (HC, HV $39) to DSP B
	moveq	#0,%d1
	btst	#0,0x200012		| RXDF
	beq.s	1f
	move.b	0x200015,%d1
	swap	%d1
	move.w	0x200016,%d1
1:	move.l	%d1,0x100000

	| the display: digits 1 and 2 dark, digit 3 a "1"
	move.b	#0xff,0x202008
	move.b	#0xc0,0x20200c
	move.b	#0x9f,0x202008
	move.b	#0x80,0x20200a

	moveq	#0,%d3			| data bytes seen of the current message
main:	bsr	getbyte
	tst.b	%d1
	bpl.s	data
	move.b	%d1,%d2			| status
	moveq	#0,%d3
	bra.s	main
data:	tst.b	%d3
	bne.s	second
	move.b	%d1,%d4			| first data byte
	moveq	#1,%d3
	bra.s	main
second:	moveq	#0,%d3
	move.b	%d1,%d5			| second data byte
	move.b	%d2,%d7
	and.b	#0xf0,%d7
	cmp.b	#0x90,%d7
	beq.s	noteon
	cmp.b	#0x80,%d7
	bne.s	main
noteoff:
	moveq	#0,%d1
	bsr	sendb
	bsr	echo
	bra.s	main
noteon:	tst.b	%d5
	beq.s	noteoff
	moveq	#0,%d1
	move.b	%d4,%d1
	lsl.l	#8,%d1
	lsl.l	#4,%d1
	bsr	sendb
	bsr	echo
	tst.l	%d1
	beq.s	main
	lsr.l	#8,%d1
	lsr.l	#4,%d1
	move.b	%d1,%d7
	move.w	#0x90,%d1
	bsr	putbyte
	move.b	%d7,%d1
	bsr	putbyte
	move.b	%d5,%d1
	bsr	putbyte
	bra	main

| D1: the next byte received on the SCI
getbyte:
	btst	#6,0xfffc0d		| RDRF
	beq.s	getbyte
	move.w	0xfffc0e,%d1
	rts

| D1: a byte to send on the SCI
putbyte:
	btst	#0,0xfffc0c		| TDRE
	beq.s	putbyte
	and.w	#0xff,%d1
	move.w	%d1,0xfffc0e
	rts

| D1: a 24-bit word to both DSPs
sendboth:
	move.l	%d1,%d7
	swap	%d7
	move.b	%d7,0x200005
	move.w	%d1,0x200006
	rts

| D1: a 24-bit word to DSP B
sendb:
	move.l	%d1,%d7
	swap	%d7
	move.b	%d7,0x200015
	move.w	%d1,0x200016
	rts

| D1: DSP B's answer (0 when none comes)
echo:
	move.l	#200000,%d7
1:	btst	#0,0x200012		| RXDF
	bne.s	2f
	subq.l	#1,%d7
	bne.s	1b
	moveq	#0,%d1
	rts
2:	moveq	#0,%d1
	move.b	0x200015,%d1
	swap	%d1
	move.w	0x200016,%d1
	rts

| EEPROM byte 0 into D6 over port GP: SDA bit 4, SCL bit 5
| (random read: control byte, address 0, 0, repeated start, control byte, read)
eeprom0:
	move.b	#0x30,0xfff907		| both lines high
	move.b	#0x30,0xfff906		| both outputs
	bsr	i2cstart
	move.b	#0xa0,%d1
	bsr	i2cput
	moveq	#0,%d1
	bsr	i2cput
	moveq	#0,%d1
	bsr	i2cput
	bsr	i2cstart
	move.b	#0xa1,%d1
	bsr	i2cput
	| read eight bits with SDA an input
	move.b	#0x20,0xfff906
	moveq	#7,%d2
	moveq	#0,%d6
1:	move.b	#0x20,0xfff907		| SCL up: the device puts a bit
	move.b	0xfff907,%d1
	lsl.b	#1,%d6
	btst	#4,%d1
	beq.s	2f
	or.b	#1,%d6
2:	move.b	#0x00,0xfff907		| SCL down
	dbra	%d2,1b
	| no acknowledge, then stop: SDA rises while SCL is high
	move.b	#0x30,0xfff906
	move.b	#0x10,0xfff907		| SDA high (no acknowledge), SCL low
	move.b	#0x30,0xfff907		| clock it
	move.b	#0x10,0xfff907
	move.b	#0x00,0xfff907		| SDA low
	move.b	#0x20,0xfff907		| SCL high
	move.b	#0x30,0xfff907		| SDA rises: stop
	rts

| start (or repeated start): SDA falls while SCL is high, then SCL low
i2cstart:
	move.b	#0x30,0xfff906
	move.b	#0x10,0xfff907		| SCL low, SDA high
	move.b	#0x30,0xfff907		| SCL high
	move.b	#0x20,0xfff907		| SDA falls
	move.b	#0x00,0xfff907		| SCL low
	rts

| D1: a byte out, MSB first; the acknowledge clocked in with SDA an input
i2cput:
	move.b	#0x30,0xfff906
	moveq	#7,%d2
1:	moveq	#0,%d7
	btst	%d2,%d1
	beq.s	2f
	moveq	#0x10,%d7
2:	move.b	%d7,0xfff907		| SDA, SCL low
	or.b	#0x20,%d7
	move.b	%d7,0xfff907		| SCL up
	and.b	#0x10,%d7
	move.b	%d7,0xfff907		| SCL down
	dbra	%d2,1b
	move.b	#0x20,0xfff906		| SDA an input
	move.b	#0x20,0xfff907		| SCL up: acknowledge
	move.b	#0x00,0xfff907		| SCL down
	rts

	.align	2
dspboot:
