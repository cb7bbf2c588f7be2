; Test firmware for the Virus TI machine (both of its DSPs), packed into a TI
; firmware image by the tests: the Virus B and C firmware (virus_fw.asm)
; playing out of ESAI transmitter 2, where the TI takes its first outputs,
; taking the TI's presets of 171 words, and speaking the TI's USB-MIDI
; packets (four host words, one packet byte in bits 16-23 of each): the boot
; acknowledgement is the packet F4 7F 00 00; each note on is answered by the
; SysEx F0 00 20 33 01 F7 in two packets (cable 1), then the note on cable 2
; and on cable 1; each preset is answered by its upgraded copy ($F400F4 and
; the 171 words, the version in byte 0 raised by one).
; The boot program (at p:$1000, the ROM's boot program) reads blocks of the
; command stream through the host port: a word count, a load address, the
; words; a count of 0 starts the operating system at p:$100.
; The operating system: sends the boot acknowledgement, plays a saw out of
; ESAI transmitter 2 while a note is held (pitch = note x $1000 a slot),
; scaled by the level in parameter 40; takes MIDI bytes (one a host word,
; the byte in bits 16-23; notes, and controllers that set the parameter of
; their number), parameter words ($F4F4pp then part/parameter/value, stored
; at x:$200 + parameter, value << 16) and presets ($F47555, a header word
; and 171 data words, kept at x:$400, answered with $F4F4F4; the preset's
; byte 40 becomes the level).
; X memory: $10 gate, $11 phase, $12 increment, $15 host state (0 MIDI,
; 1 parameter word, 2 preset), $16 the word, $17 the last page word,
; $18 the last parameter word, $19 scratch, $1A data count, $1B data 1,
; $1C data 2, $1D running status, $1E preset words left, $1F preset count.

	org	p:$0
	jmp	start
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$15
	move	b1,x:$1A
	move	b1,x:$1F
	move	#>$400000,y1
	move	y1,x:$228		; level one half
	move	#>$F40000,y1
	jsr	txw
	move	#>$7F0000,y1
	jsr	txw
	clr	b
	move	b1,y1
	jsr	txw
	jsr	txw
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	move	#>$400004,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE2, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jmp	loop

; One slot: the saw times the level, or silence.
txint	move	x:$10,a
	tst	a
	jeq	txoff
	move	x:$11,a
	move	x:$12,x0
	add	x0,a
	move	a1,x:$11
	move	a1,x0
	move	x:$228,y0
	mpy	x0,y0,a
	jmp	txout
txoff	clr	a
txout	dc	$04CEC2			; movep a,x:<<$ffffa2 (TX2)
	rti

rxint	movep	x:$ffc6,b
	move	b1,x:$16
	jset	#1,x:$15,rxpre
	jset	#0,x:$15,rxpar
	move	#>$FFFF00,y1
	and	y1,b
	move	#>$F4F400,y1
	cmp	y1,b
	jeq	rxpage
	move	x:$16,b
	move	#>$F47555,y1
	cmp	y1,b
	jeq	rxpbeg
	jset	#23,x:$16,rxstat
; a data byte
	move	x:$16,b
	rep	#16
	lsr	b
	jset	#0,x:$1A,rxd2
	move	b1,x:$1B
	move	#>1,y1
	move	y1,x:$1A
	rti
rxd2	move	b1,x:$1C
	clr	b
	move	b1,x:$1A
	move	x:$1D,b
	move	#>$F0,y1
	and	y1,b
	move	#>$80,y1
	cmp	y1,b
	jeq	rxoff
	move	#>$B0,y1
	cmp	y1,b
	jeq	rxcc
	move	#>$90,y1
	cmp	y1,b
	jne	rxend
	move	x:$1C,b
	tst	b
	jeq	rxoff
	move	x:$1B,b
	rep	#12
	lsl	b
	move	b1,x:$12
	move	#>1,y1
	move	y1,x:$10
	move	#>$140000,y1
	jsr	txw
	move	#>$F00000,y1
	jsr	txw
	move	#>$000000,y1
	jsr	txw
	move	#>$200000,y1
	jsr	txw
	move	#>$170000,y1
	jsr	txw
	move	#>$330000,y1
	jsr	txw
	move	#>$010000,y1
	jsr	txw
	move	#>$F70000,y1
	jsr	txw
	move	#>$290000,y1
	jsr	txnote
	move	#>$190000,y1
	jsr	txnote
	rti
; the note just taken as a packet with the header in y1
txnote	jsr	txw
	move	#>$900000,y1
	jsr	txw
	move	x:$1B,b
	rep	#16
	lsl	b
	move	b1,y1
	jsr	txw
	move	x:$1C,b
	rep	#16
	lsl	b
	move	b1,y1
	jsr	txw
	rts
; y1 to the host
txw	jclr	#1,x:$ffc3,txw
	movep	y1,x:$ffc7
	rts
rxoff	clr	b
	move	b1,x:$10
rxend	rti
; a controller sets the parameter of its number, as page A does
rxcc	move	x:$1B,n1
	move	x:$1C,b
	rep	#16
	lsl	b
	move	#>$200,r1
	move	b1,x:(r1+n1)
	rti
rxstat	move	x:$16,b
	rep	#16
	lsr	b
	move	b1,x:$1D
	clr	b
	move	b1,x:$1A
	rti
rxpage	move	x:$16,b
	move	b1,x:$17
	move	#>1,y1
	move	y1,x:$15
	rti
; part << 16 | parameter << 8 | value
rxpar	move	x:$16,b
	move	b1,x:$18
	move	#>$0000FF,y1
	and	y1,b
	rep	#16
	lsl	b
	move	b1,x:$19
	move	x:$16,b
	rep	#8
	lsr	b
	move	#>$0000FF,y1
	and	y1,b
	move	b1,n1
	move	#>$200,r1
	move	x:$19,b
	move	b1,x:(r1+n1)
	clr	b
	move	b1,x:$15
	rti
rxpbeg	move	#>172,y1
	move	y1,x:$1E
	move	#>$3FF,r2
	move	#>2,y1
	move	y1,x:$15
	rti
; the header word lands at x:$3FF, the data from x:$400
rxpre	move	x:$16,b
	move	b1,x:(r2)+
	move	x:$1E,b
	move	#>1,y1
	sub	y1,b
	move	b1,x:$1E
	jne	rxpend
	move	x:$1F,b
	move	#>1,y1
	add	y1,b
	move	b1,x:$1F
	move	x:$40D,b		; data word 13 holds bytes 39, 40 and 41
	rep	#8
	lsr	b
	move	#>$0000FF,y1
	and	y1,b
	rep	#16
	lsl	b
	move	b1,x:$228		; the preset's level
	clr	b
	move	b1,x:$15
; the upgraded copy
	move	#>$F400F4,y1
	jsr	txw
	move	x:$400,b
	move	#>$010000,y1
	add	y1,b
	move	b1,y1
	jsr	txw
	move	#>$401,r3
	move	#>170,b
rxpup	move	x:(r3)+,y1
	jsr	txw
	move	#>1,y1
	sub	y1,b
	jne	rxpup
rxpend	rti

; The boot program.
	org	p:$1000
boot	move	#>$40,y0
	movep	y0,x:$ffc4
bcount	jclr	#0,x:$ffc3,bcount
	movep	x:$ffc6,a
	tst	a
	jeq	start
baddr	jclr	#0,x:$ffc3,baddr
	movep	x:$ffc6,y0
	move	y0,r0
	move	#>1,x0
bword	jclr	#0,x:$ffc3,bword
	movep	x:$ffc6,y0
	dc	$075886			; movem y0,p:(r0)+ (a56 has no MOVEM)
	sub	x0,a
	jne	bword
	jmp	bcount
