; Test firmware of the KD-7521 boards' H8/300H, written here. The builder
; puts ".equ LCD" (the LCD's instruction register) and ".equ ESP" (the last
; ESP chip's host window) in front. It sends an active-sensing byte, writes
; "KD TEST" to the LCD, gives the last ESP chip a program that loads a
; constant (0x400000 x the level coefficient >> 7) into accumulator A and
; writes it to GRAM offsets E8 and EC, the board's output, and then echoes
; every MIDI byte it receives on serial channel 0. A note on sets the level
; coefficient to its velocity, a note off sets it to 0. The RAM byte at
; 0x217028 is set to 1, so that a JP-8080 board passes channel 0 to serial
; channel 0.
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

	sub.b	r6l,r6l
	jsr	@level:24
	mov.l	#ESP,er2
	mov.l	#0x2BA000,er1
	mov.l	er1,er0
	add.l	#0x1000,er0
	mov.b	r1l,@(12,er2)
	mov.b	r1h,@(13,er2)
	mov.w	e1,r3
	mov.b	r3l,@(14,er2)
	mov.b	r3h,@(15,er2)
	mov.b	r0l,@(16,er2)
	mov.b	r0h,@(17,er2)
	mov.w	e0,r3
	mov.b	r3l,@(18,er2)
	mov.b	r3h,@(19,er2)
	sub.w	r4,r4

main:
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
	cmp.b	#0x90,r0l
	beq	noteon
	cmp.b	#0x80,r0l
	bne	main
	sub.b	r1l,r1l
noteon:
	mov.b	r1l,r6l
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

; Step 0 of the last chip's core 0: the word 0x0410nn, load A with the
; constant 0x400000 times coefficient nn (r6l).
level:
	mov.l	#ESP,er2
	mov.b	r6l,@er2
	mov.b	#0x10,r0l
	mov.b	r0l,@(1,er2)
	mov.b	#0x04,r0l
	mov.b	r0l,@(2,er2)
	sub.b	r0l,r0l
	mov.b	r0l,@(3,er2)
	rts

msg:	.ascii	"KD TEST"
	.align	2
