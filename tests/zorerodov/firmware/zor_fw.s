; Test firmware of the Zorerodov II's H8/300H, written here. It puts its
; name into the LCD text buffer, boots the nine DSPs through their host
; ports (the master on port 0 with the master program, the voices on ports
; 1-6, 8 and 9 with the voice program; each image is a word count followed
; by the boot words), then reads MIDI on serial channel 0: a note on sends
; the note number to the voice on port 1 (a note off or controller 123
; sends 0), and controller 112 stores its value into the flash at 0x401000.
; The builder appends the two images after the labels master and voice.
	.h8300h
	.section .text
	.global	_start
_start:
	.long	start
	.org	0x100
start:
	mov.l	#0xFFFF00,er7
	mov.l	#lcd1,er0
	mov.l	#0x27F000,er1
	jsr	@copy40:24
	mov.l	#lcd2,er0
	mov.l	#0x27F040,er1
	jsr	@copy40:24

	mov.l	#ports,er4
	mov.w	#9,r5
bootnext:
	mov.b	@er4+,r6l
	extu.w	r6
	extu.l	er6
	mov.l	#master,er0
	cmp.b	#0,r6l
	beq	havimg
	mov.l	#voice,er0
havimg:
	mov.l	@er0+,er2
bootw:
	mov.l	@er0+,er1
	mov.w	e1,r3
	mov.b	r3l,@(0x850000:24,er6)
	mov.b	r1h,@(0x860000:24,er6)
	mov.b	r1l,@(0x870000:24,er6)
	dec.l	#1,er2
	bne	bootw
	dec.w	#1,r5
	bne	bootnext

	mov.b	#0,r0l
	mov.b	r0l,@0xFFFFB0:8
	mov.b	#7,r0l
	mov.b	r0l,@0xFFFFB1:8
	mov.b	#0x10,r0l
	mov.b	r0l,@0xFFFFB2:8
	sub.w	r4,r4
main:
	mov.b	@0xFFFFB4:8,r0l
	btst	#6,r0l
	beq	main
	mov.b	@0xFFFFB5:8,r1l
	and.b	#0x87,r0l
	mov.b	r0l,@0xFFFFB4:8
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
	beq	noteoff
	cmp.b	#0xB0,r0l
	bne	main
	cmp.b	#0x7B,r5h
	beq	noteoff
	cmp.b	#0x70,r5h
	bne	main
	mov.b	r1l,@0x401000:24
	bra	main
noteon:
	cmp.b	#0,r1l
	beq	noteoff
	mov.b	r5h,r6l
	jsr	@send1:24
	bra	main
noteoff:
	sub.b	r6l,r6l
	jsr	@send1:24
	bra	main

; The word 0x0000nn (nn in r6l) to the voice on port 1.
send1:
	sub.b	r0h,r0h
	mov.b	r0h,@0x850001:24
	mov.b	r0h,@0x860001:24
	mov.b	r6l,@0x870001:24
	rts

; 40 bytes from @er0 to @er1.
copy40:
	mov.w	#40,r2
copy1:
	mov.b	@er0+,r3l
	mov.b	r3l,@er1
	adds	#1,er1
	dec.w	#1,r2
	bne	copy1
	rts

lcd1:	.ascii	"ZORERODOV II    test firmware           "
lcd2:	.ascii	"nine DSPs booted, MIDI on channel 0     "
ports:	.byte	0,1,2,3,4,5,6,8,9
	.align	2
