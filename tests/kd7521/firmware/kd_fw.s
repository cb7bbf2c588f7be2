; Test firmware of the KD-7521 boards' H8/300H, written here. The builder
; puts in front: LCD (the LCD's instruction register), ESP (the last ESP
; chip's host window), CHIPS (the number of ESP chips), ROUTEOUT and ROUTEIN
; (the GRAM word a chip passes on to the next chip, and the word where the
; next chip reads it a frame later) and BUSY (0 or 1).
;
; It sends an active-sensing byte, writes "KD TEST" to the LCD and gives the
; last ESP chip's core 0 an oscillator: a 24-bit phase in internal RAM
; (written at word 10h, read a frame later at 11h, where the ring has moved
; it) stepped every frame by an increment built from three immediates times
; coefficients, and stored wrapped, so the phase is a saw; accumulator B
; takes the phase times the level coefficient, and GRAM E8 and EC (the
; board's output) take B. A note on sets the increment from its note number
; (equal temperament from A4 = 440 Hz at 88,200 frames a second) and the
; level to its velocity; a note off of the sounding note sets the level to 0.
; Every MIDI byte received on serial channel 0 is echoed. The RAM byte at
; 0x217028 is set to 1, so that a JP-8080 board passes channel 0 to serial
; channel 0.
;
; With BUSY, every core of every chip runs a voice that fills 333-335 of its
; 384 steps a frame: the oscillator (a fixed pitch and level except on the
; MIDI voice), plus half the word the core before it passed on, into a delay
; line of 161 words (20h-C0h), which two FIRs read in alternate steps: a
; boxcar on A and a tap-by-tap sign change on B. A takes half the external
; memory's last read word, becomes the memory's write data, takes half of B
; and goes on. Core 1 starts an external-memory access every 16 steps,
; writes and reads in turn, so that the memory is an echo. Core 0 reads the
; chip before it (ROUTEIN) and passes to core 1 (GRAM 44h, read at 45h);
; core 1 passes to the next chip (ROUTEOUT), and on the last chip to GRAM
; EC, the right output. GRAM E8, the left output, stays the MIDI voice's
; oscillator alone. The main loop also polls serial channel 1 and forwards
; its bytes on channel 0, and reads the panel port, as an operating system
; keeps polling.
	.h8300h
	.section .text
	.global	_start
_start:
	.long	start
	.org	0x100
start:
	mov.l	#0x23FF00,er7
	mov.b	#1,r0l
	mov.b	r0l,@0x217028:24
	mov.b	#0,r0l
	mov.b	r0l,@0xFFFFB0:8
	mov.b	#7,r0l
	mov.b	r0l,@0xFFFFB1:8
	mov.b	#0x30,r0l
	mov.b	r0l,@0xFFFFB2:8
	.if BUSY
	mov.b	#0,r0l
	mov.b	r0l,@0xFFFFB8:8
	mov.b	#7,r0l
	mov.b	r0l,@0xFFFFB9:8
	mov.b	#0x30,r0l
	mov.b	r0l,@0xFFFFBA:8
	.endif
	mov.b	#0xFE,r1l
	jsr	@send:24

	mov.l	#LCD,er2
	mov.b	#0x38,r0l
	mov.b	r0l,@er2
	mov.b	#0x0C,r0l
	mov.b	r0l,@er2
	mov.b	#0x01,r0l
	mov.b	r0l,@er2
	mov.l	#msg,er3
	mov.w	#7,r4
lcdnext:
	mov.b	@er3+,r1l
	mov.b	r1l,@(1,er2)
	dec.w	#1,r4
	bne	lcdnext

	.if BUSY
	jsr	@voices:24
	.else
	mov.l	#ESP,er2
	mov.l	#0x044540,er0	; step 0: A = the phase of a frame ago
	mov.l	#0,er3
	jsr	@pword:24
	mov.l	#0x444140,er0	; step 6: store A wrapped at 10h, A = that phase
	mov.l	#6,er3
	jsr	@pword:24
	mov.l	#0x2FA000,er0	; step 10: GRAM E8 = B
	mov.l	#10,er3
	jsr	@pword:24
	mov.l	#0x2FB000,er0	; step 11: GRAM EC = B
	mov.l	#11,er3
	jsr	@pword:24
	.endif
	mov.w	#0xFF00,r6	; no note sounds; level 0
	jsr	@level:24
	sub.w	r4,r4

main:
	.if BUSY
	mov.b	@0xFFFFD6:8,r0l	; the panel port
	mov.b	@0xFFFFBC:8,r0l
	btst	#6,r0l
	beq	main0
	mov.b	@0xFFFFBD:8,r1l
	and.b	#0x87,r0l
	mov.b	r0l,@0xFFFFBC:8
	jsr	@send:24
main0:
	.endif
	mov.b	@0xFFFFB4:8,r0l
	btst	#6,r0l
	beq	main
	mov.b	@0xFFFFB5:8,r1l
	and.b	#0x87,r0l
	mov.b	r0l,@0xFFFFB4:8
	jsr	@send:24
	btst	#7,r1l
	beq	data
	mov.b	r1l,r4h
	sub.b	r4l,r4l
	bra	main
data:
	cmp.b	#0,r4l
	bne	second
	mov.b	r1l,r5h
	mov.b	#1,r4l
	bra	main
second:
	sub.b	r4l,r4l
	mov.b	r4h,r0l
	and.b	#0xF0,r0l
	cmp.b	#0x80,r0l
	beq	noteoff
	cmp.b	#0x90,r0l
	bne	main
	cmp.b	#0,r1l
	beq	noteoff
	mov.b	r5h,r6h
	mov.b	r1l,r6l
	jsr	@pitch:24
	jsr	@level:24
	bra	main
noteoff:
	cmp.b	r5h,r6h
	bne	main
	sub.b	r6l,r6l
	jsr	@level:24
	bra	main

; Sends r1l on serial channel 0.
send:
	mov.b	@0xFFFFB4:8,r0l
	btst	#7,r0l
	beq	send
	mov.b	r1l,@0xFFFFB3:8
	bclr	#7,r0l
	mov.b	r0l,@0xFFFFB4:8
	rts

; Writes the program word er0 at step er3 of the host window er2 (a chip's
; core 0, or its core 1 at +1000h). Changes er3 only.
pword:
	push.l	er1
	shll.l	er3
	shll.l	er3
	add.l	er2,er3
	mov.b	r0l,@er3
	mov.b	r0h,@(1,er3)
	mov.w	e0,r1
	mov.b	r1l,@(2,er3)
	mov.b	r1h,@(3,er3)
	pop.l	er1
	rts

; Step 7 of the last chip's core 0: B = the phase times the level r6l.
level:
	mov.l	#ESP,er2
	mov.l	#0x144000,er0
	mov.b	r6l,r0l
	mov.l	#7,er3
	jsr	@pword:24
	rts

; Steps 1-3 of the last chip's core 0: the phase increment of note r6h,
; 2^24 x f / 88,200, as 32768 x c3 + 512 x c2 + 8 x c1: the increment of the
; note's pitch class in the octave from note 120, halved once an octave down.
pitch:
	push.l	er5
	mov.b	r6h,r0l
	mov.b	#0,r0h
	mov.b	#12,r1l
	divxu.b	r1l,r0
	mov.b	r0h,r3l
	mov.b	#0,r3h
	extu.l	er3
	shll.l	er3
	shll.l	er3
	mov.l	@(top:24,er3),er5
	mov.b	#10,r3l
	sub.b	r0l,r3l
octave:
	beq	octaved
	shlr.l	er5
	dec.b	r3l
	bra	octave
octaved:
	mov.l	#ESP,er2
	.rept	3
	shlr.l	er5
	.endr
	mov.l	#0x000800,er0	; step 3: A += 1024 x c1 >> 7
	mov.b	r5l,r0l
	and.b	#0x3F,r0l
	mov.l	#3,er3
	jsr	@pword:24
	.rept	6
	shlr.l	er5
	.endr
	mov.l	#0x000C00,er0	; step 2: A += 65536 x c2 >> 7
	mov.b	r5l,r0l
	and.b	#0x3F,r0l
	mov.l	#2,er3
	jsr	@pword:24
	.rept	6
	shlr.l	er5
	.endr
	mov.l	#0x001000,er0	; step 1: A += 0x400000 x c3 >> 7
	mov.b	r5l,r0l
	mov.l	#1,er3
	jsr	@pword:24
	pop.l	er5
	rts

	.if BUSY
; Ors the address er1 into bits 10-17 of the program word er0; changes er1.
addr10:
	.rept	10
	shll.l	er1
	.endr
	or.l	er1,er0
	rts

; Every core of every chip: the voice described at the top. The MIDI
; voice's increment and level are left to pitch and level.
; pword for the voices: on core 1 (r6l) every 16th step also starts an
; external-memory access, a write where bit 4 of the step is clear, else a
; read (the field in bits 23-27 that only core 1 has).
vword:
	cmp.b	#1,r6l
	bne	vwrite
	mov.b	r3l,r1l
	and.b	#0x0F,r1l
	bne	vwrite
	mov.w	e0,r1
	mov.b	#0x08,r1h
	btst	#4,r3l
	beq	vaccess
	mov.b	#0x04,r1h
vaccess:
	mov.w	r1,e0
vwrite:
	jmp	@pword:24

voices:
	mov.l	#0x400000,er2
	mov.b	#0,r6h		; chip
voicechip:
	mov.b	#0,r6l		; core
voicecore:
	mov.l	#0x044540,er0	; step 0: A = the phase of a frame ago
	mov.l	#0,er3
	jsr	@vword:24
	mov.l	#0x444140,er0	; step 6: store A wrapped at 10h, A = that phase
	mov.l	#6,er3
	jsr	@vword:24
	mov.b	r6h,r0l
	cmp.b	#CHIPS-1,r0l
	bne	fixed
	cmp.b	#0,r6l
	bne	fixed
	mov.l	#0x2FA000,er0	; step 10: GRAM E8 = B
	bra	tap10
fixed:
	mov.b	r6h,r0l		; step 1: A += 0x400000 x (1 + 2 x chip + core) >> 7
	add.b	r0l,r0l
	add.b	r6l,r0l
	inc.b	r0l
	mov.b	#0x10,r0h
	mov.w	#0,e0
	mov.l	#1,er3
	jsr	@vword:24
	mov.l	#0x144020,er0	; step 7: B = the phase x 32 >> 7
	mov.l	#7,er3
	jsr	@vword:24
	mov.l	#0x2CC000,er0	; step 10: GRAM 30h = B
tap10:
	mov.l	#10,er3
	jsr	@vword:24
	mov.l	#ROUTEIN,er1	; step 8: B += what the core before passed on x 32 >> 6
	cmp.b	#0,r6l
	beq	readin
	mov.l	#0x45,er1
readin:
	mov.l	#0x200320,er0
	jsr	@addr10:24
	mov.l	#8,er3
	jsr	@vword:24
	mov.l	#0x1C8001,er0	; step 11: store B at 20h, B = that x 1 >> 7
	mov.l	#11,er3
	jsr	@vword:24
	mov.l	#0x048001,er0	; step 12: A = the word at 20h x 1 >> 7
	mov.l	#12,er3
	jsr	@vword:24
	mov.l	#1,er5		; the taps 1-160: B in step 11 + 2j, A in 12 + 2j
taps:
	mov.l	er5,er1
	add.l	#0x20,er1
	mov.l	#0x100001,er0
	btst	#0,r5l
	beq	even
	mov.b	#0xFF,r0l
even:
	jsr	@addr10:24
	mov.l	er5,er3
	shll.l	er3
	add.l	#11,er3
	jsr	@vword:24
	mov.l	er5,er1
	add.l	#0x20,er1
	mov.l	#0x000001,er0
	jsr	@addr10:24
	mov.l	er5,er3
	shll.l	er3
	add.l	#12,er3
	jsr	@vword:24
	inc.l	#1,er5
	cmp.l	#161,er5
	bne	taps
	mov.l	#0x373120,er0	; step 333: A += the external memory's word x 32 >> 6
	mov.l	#333,er3
	jsr	@vword:24
	mov.l	#0x5C2000,er0	; step 334: store B at 08h
	mov.l	#334,er3
	jsr	@vword:24
	mov.l	#0x002120,er0	; step 335: A += that x 32 >> 6
	mov.l	#335,er3
	jsr	@vword:24
	mov.l	#0x372C00,er0	; step 336: the external memory's write data = A
	mov.l	#336,er3
	jsr	@vword:24
	mov.l	#0x44,er1	; step 338: pass A on in GRAM
	cmp.b	#0,r6l
	beq	passon
	mov.l	#ROUTEOUT,er1
	mov.b	r6h,r0l
	cmp.b	#CHIPS-1,r0l
	bne	passon
	mov.l	#0xEC,er1
passon:
	mov.l	#0x380000,er0
	jsr	@addr10:24
	mov.l	#338,er3
	jsr	@vword:24
	mov.l	#0,er0		; steps 352 and 368: accesses alone
	mov.l	#352,er3
	jsr	@vword:24
	mov.l	#0,er0
	mov.l	#368,er3
	jsr	@vword:24
	add.l	#0x1000,er2
	inc.b	r6l
	cmp.b	#2,r6l
	bne	voicecore:16
	add.l	#0x2000,er2
	inc.b	r6h
	cmp.b	#CHIPS,r6h
	bne	voicechip:16
	rts
	.endif

msg:	.ascii	"KD TEST"
	.align	2
top:	.long	1592507, 1687203, 1787529, 1893821, 2006434, 2125742
	.long	2252146, 2386065, 2527948, 2678268, 2837526, 3006254
