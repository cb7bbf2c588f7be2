| Test firmware of the Waldorf boards (Microwave II/XT and microQ), for the
| emulators' tests; the test assembles it with MQ set to 0 or 1 (and the
| microQ's with RESET defined for the DSP reset, see below; VX for the
| three DSPs of either machine's voice expansion, where on the microQ a
| note-on of key 0 asks for a DSP reset). It runs
| from the flash (the Microwave II/XT starts it at $100100, the microQ at
| $80130), boots the main DSP through its host interface (the DSP program
| follows as "dspboot": a count, then that many 24-bit words), shows
| "XT TEST" or "MQ TEST" on the panel's LCD (over the QSPI on the Microwave
| II/XT, on ports GP and F on the microQ) and lights LED 0, erases a flash
| sector and programs $1234 at its start, gives the DSP host command $72 and
| keeps its answer at $1f000 (the microQ then ends its boot by making port F
| all outputs), then reads MIDI from the SCI:
| - a note-on sends note << 12 to the DSP (a note-off or velocity 0 sends
|   0), waits for the DSP's echo and sends a note-on with the echoed note
|   (and the note-on's velocity) back out;
| - SysEx F0 3E model dev cmd ... F7: a dump (cmd $10-$17) is kept in slot
|   cmd & 7, a request (cmd $00-$07) answered with slot cmd & 7 when it holds
|   a dump; a global parameter change ($24, parameter in byte 6, value in
|   byte 7) changes the global dump in slot 4. Slots 4 (global) and 7 (mode)
|   hold a dump from the start.
	.if	MQ
	.equ	HDI, 0xffd000		| host interface of DSP A
	.equ	MODEL, 0x10
	.equ	FLASH, 0x80000
	.equ	SECTOR, 0x70000		| a 64 KB sector of the 4 Mbit map
	.equ	GLOBALLEN, 207
	.equ	MODELEN, 8
	.else
	.equ	HDI, 0xffe000		| host interface of the main DSP
	.equ	MODEL, 0x0e
	.equ	FLASH, 0x100000
	.equ	SECTOR, 0x38000		| the last 32 KB sector
	.equ	GLOBALLEN, 39
	.equ	MODELEN, 7
	.endif
	.text
	.if	MQ
	.ascii	"2.23"			| operating system version
	.org	0x130
	.else
	.byte	0xc0, 0xde, 0x00, 0x00	| image signature
	.org	47
	.ascii	"2.35"			| operating system version
	.org	0x100
	.endif
start:
	move.w	#0x2700,%sr
	lea	0x1fff0,%sp
	move.b	#0x0e,0xfffa1d		| DDRF: the LCD's RS, R/W and E (microQ)
	move.w	#0x7f00,0xfffa04	| SYNCR: 16.8 MHz
	move.w	#0x000c,0xfffc0a	| SCCR1: TE, RE

	| the slots: global and mode dumps from the image
	lea	0x11000,%a1
	move.w	#8*512/4-1,%d0
1:	clr.l	(%a1)+
	dbra	%d0,1b
	lea	globaldump,%a0
	lea	0x11000+4*512,%a1
	move.w	#GLOBALLEN,(%a1)+
	move.w	#GLOBALLEN-1,%d0
1:	move.b	(%a0)+,(%a1)+
	dbra	%d0,1b
	lea	modedump,%a0
	lea	0x11000+7*512,%a1
	move.w	#MODELEN,(%a1)+
	moveq	#MODELEN-1,%d0
1:	move.b	(%a0)+,(%a1)+
	dbra	%d0,1b

	bsr	bootall

	| the panel: LCD text, then LED 0
	.if	MQ
	move.b	#0xff,0xfff906		| DDRGP: the bus is ours
	moveq	#0x38,%d1		| function set: two lines
	bsr	lcdcmd
	moveq	#0x0c,%d1		| display on
	bsr	lcdcmd
	moveq	#-128,%d1		| address 0
	bsr	lcdcmd
	lea	mqtext,%a1
1:	move.b	(%a1)+,%d1
	beq.s	2f
	bsr	lcddata
	bra.s	1b
2:	move.b	#0x21,0xfff907		| LED latch: row 1, LED 0
	move.b	#0x8e,0xfffa1d		| DDRF: and the latch strobe
	move.b	#0x80,0xfffa19		| strobe
	move.b	#0x00,0xfffa19
	.else
	lea	lcdwords,%a1
	moveq	#9,%d2
	bsr	qspi
	lea	ledwords,%a1
	moveq	#12,%d2
	bsr	qspi
	.endif

	| the flash: erase the last sector, program $1234 at its start
	bsr	unlock
	move.w	#0x80,FLASH+0xaaa
	bsr	unlock
	move.w	#0x30,FLASH+SECTOR
	bsr	unlock
	move.w	#0xa0,FLASH+0xaaa
	move.w	#0x1234,FLASH+SECTOR

	| host command $72 (HC, HV $39), its answer at $1f000
	move.b	#0xb9,HDI+1
	bsr	echo
	move.l	%d1,0x1f000
	.if	MQ
	.ifdef	RESET
	| the DSP reset on QS3: driven low, then released (twice, the second
	| time with the request still standing); the board answers it high,
	| then the DSP is booted again and asked again, its answer at $1f004
	move.b	#0x00,0xfffc15		| PORTQS: QS3 low
	move.b	#0x08,0xfffc17		| DDRQS: QS3 an output
	move.b	#0x00,0xfffc15		| again, while the request stands
	move.b	#0x00,0xfffc17		| DDRQS: QS3 an input again
1:	btst	#3,0xfffc15
	beq.s	1b
	bsr	bootall
	move.b	#0xb9,HDI+1
	bsr	echo
	move.l	%d1,0x1f004
	.endif
	.ifdef	VX
	| two reads of DSP A's empty receive register before the first
	| audio frame and before A has sent $654300: the board gives way
	tst.b	HDI+5
	tst.b	HDI+5
	| host command $92 with HF0 set: the board does not give it to the
	| DSP but waits until the DSP answers HF0 with HF2; the status with
	| HF2 kept at $1f010, then the answer to $72 asked again at $1f008
	bset	#3,HDI+0		| ICR: HF0
	move.b	#0xc9,HDI+1		| host command $92
	move.b	HDI+2,0x1f010
	move.b	#0xb9,HDI+1
	bsr	echo
	move.l	%d1,0x1f008
	bclr	#3,HDI+0
	| host command $82 starts a batch on the DSP: the board holds the
	| next word until the DSP has done it; the DSP's echo at $1f014
	move.b	#0xc1,HDI+1
	move.l	#0x000123,%d1
	bsr	senddsp
	bsr	echo
	move.l	%d1,0x1f014
	| host command $82 again, its vector's second word now $7E1201: no
	| batch is announced, the next word arrives during the DSP's batch;
	| the echo at $1f018
	move.b	#0xc1,HDI+1
	move.l	#0x000123,%d1
	bsr	senddsp
	bsr	echo
	move.l	%d1,0x1f018
	| host command $74: A answers $654300 (at $1f01c), and reading its
	| empty receive register no longer gives way
	move.b	#0xba,HDI+1
	bsr	echo
	move.l	%d1,0x1f01c
	tst.b	HDI+5
	.endif
	| the panel's second button row (buttons 8-15) as the boot sees it,
	| at $1f020: port GP an input, port E pin 2 high and pin 3 low
	move.b	#0x00,0xfff906		| DDRGP: the panel drives the bus
	move.b	#0x0f,0xfffa15		| DDRE: the row select
	move.b	#0x07,0xfffa11		| PORTE
	move.b	0xfff907,0x1f020
	move.b	#0xff,0xfff906
	move.b	#0xff,0xfffa1d		| DDRF all outputs: the end of the boot
	.endif

	moveq	#0,%d3			| data bytes seen of the current message
main:	bsr	getbyte
	cmp.b	#0xf0,%d1
	beq	sysex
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
	bsr	senddsp
	bsr	echo
	bra.s	main
noteon:	tst.b	%d5
	beq.s	noteoff
	.ifdef	VX
	.if	MQ
	tst.b	%d4			| key 0: a DSP reset request
	bne.s	1f
	move.b	#0x08,0xfffc17
	move.b	#0x00,0xfffc17
	bra	main
1:
	.endif
	.endif
	moveq	#0,%d1
	move.b	%d4,%d1
	lsl.l	#8,%d1
	lsl.l	#4,%d1
	bsr	senddsp
	bsr	echo
	tst.l	%d1
	beq	main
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

| a SysEx message into $10000.. (A0 at its end), then handled
sysex:	lea	0x10000,%a0
	move.b	%d1,(%a0)+
1:	bsr	getbyte
	move.b	%d1,(%a0)+
	cmp.b	#0xf7,%d1
	bne.s	1b
	moveq	#0,%d3
	lea	0x10000,%a2
	cmp.b	#0x3e,1(%a2)
	bne	main
	cmp.b	#MODEL,2(%a2)
	bne	main
	move.b	4(%a2),%d6
	cmp.b	#0x24,%d6
	beq.s	globalparam
	cmp.b	#0x17,%d6
	bhi	main
	moveq	#0,%d7
	move.b	%d6,%d7
	and.w	#7,%d7
	mulu.w	#512,%d7
	lea	0x11000,%a1
	add.l	%d7,%a1			| the slot: length word, then the dump
	cmp.b	#0x08,%d6
	blo.s	request
	cmp.b	#0x10,%d6
	blo	main
	move.l	%a0,%d0			| keep the dump
	sub.l	%a2,%d0
	cmp.w	#510,%d0
	bhi	main
	move.w	%d0,(%a1)+
	subq.w	#1,%d0
1:	move.b	(%a2)+,(%a1)+
	dbra	%d0,1b
	bra	main
request:
	move.w	(%a1)+,%d0
	beq	main
	subq.w	#1,%d0
	move.w	%d0,%d6
1:	move.b	(%a1)+,%d1
	bsr	putbyte
	dbra	%d6,1b
	bra	main
globalparam:
	moveq	#0,%d0
	move.b	6(%a2),%d0
	cmp.b	#32,%d0
	bhs	main
	lea	0x11000+4*512+2+5,%a1
	move.b	7(%a2),(%a1,%d0.w)
	bra	main

| the DSP boot program to every DSP (with VX, the microQ's voice expansion,
| DSPs B and C too); A3 is left at the main DSP's host interface
bootall:
	.ifdef	VX
	.if	MQ
	lea	0xffb000,%a3		| B, then C
	bsr	bootdsp
	lea	0xffc000,%a3
	.else
	lea	0xffc000,%a3		| voice DSPs 0 and 1
	bsr	bootdsp
	lea	0xffd000,%a3
	.endif
	bsr	bootdsp
	.endif
	lea	HDI,%a3
	bsr	bootdsp
	rts

| the DSP boot program over the host interface at A3
bootdsp:
	lea	dspboot,%a0
	move.l	(%a0)+,%d0
1:	move.l	(%a0)+,%d1
	bsr	senddsp
	subq.l	#1,%d0
	bne.s	1b
	rts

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

| D1: a 24-bit word to the DSP whose host interface A3 points to
senddsp:
	move.l	%d1,%d7
	swap	%d7
	move.b	%d7,5(%a3)
	move.w	%d1,6(%a3)
	rts

| D1: the DSP's answer (0 when none comes). With the microQ's voice
| expansion every DSP program built with it answers each word and command,
| and the 68k runs free of the DSPs' frames while it boots them, however
| far a DSP lags behind on a busy computer: there it waits for the answer
| itself, however long it takes.
echo:
	.if	MQ
	.ifdef	VX
1:	btst	#0,HDI+2		| RXDF
	beq.s	1b
	bra.s	2f
	.endif
	.endif
	move.l	#200000,%d7
1:	btst	#0,HDI+2		| RXDF
	bne.s	2f
	subq.l	#1,%d7
	bne.s	1b
	moveq	#0,%d1
	rts
2:	moveq	#0,%d1
	move.b	HDI+5,%d1
	swap	%d1
	move.w	HDI+6,%d1
	rts

| the flash's unlock cycles
unlock:	move.w	#0xaa,FLASH+0xaaa
	move.w	#0x55,FLASH+0x554
	rts

| D1: an instruction or a character to the LCD (microQ): data on port GP,
| RS on port F bit 1, the cycle on the falling edge of E (bit 3)
lcdcmd:	moveq	#0,%d0
	bra.s	lcdbus
lcddata:
	moveq	#2,%d0
lcdbus:	move.b	%d1,0xfff907
	move.b	%d0,%d7
	or.b	#8,%d7
	move.b	%d7,0xfffa19		| E high
	move.b	%d0,0xfffa19		| E low
	rts

| one QSPI transfer of D2 words from A1
qspi:	lea	0xfffd20,%a2
	move.w	%d2,%d0
	subq.w	#1,%d0
1:	move.w	(%a1)+,(%a2)+
	dbra	%d0,1b
	move.w	#0x8004,0xfffc18	| SPCR0: master, fast clock
	move.w	%d2,%d0
	subq.w	#1,%d0
	lsl.w	#8,%d0
	move.w	%d0,0xfffc1c		| SPCR2: queue 0 to D2 - 1
	bclr	#7,0xfffc1f		| SPIF
	move.w	#0x8000,0xfffc1a	| SPCR1: start
1:	btst	#7,0xfffc1f
	beq.s	1b
	rts

lcdwords:
	.word	0x10, 0x80, 0x58, 0x54, 0x20, 0x54, 0x45, 0x53, 0x54
ledwords:
	.word	0x18, 0, 0, 0, 0, 0, 0, 0x14, 0x01, 0, 0, 0
mqtext:	.asciz	"MQ TEST"
globaldump:
	.byte	0xf0, 0x3e, MODEL, 0x00, 0x14
	.if	MQ
	.byte	0x31			| parameter 0: a dump the model takes
	.fill	199, 1, 5
	.else
	.byte	1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16
	.byte	17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32
	.endif
	.byte	0x00, 0xf7
modedump:
	.byte	0xf0, 0x3e, MODEL, 0x00, 0x17, 0x00
	.if	MQ
	.byte	0x00
	.endif
	.byte	0xf7
	.even
dspboot:
