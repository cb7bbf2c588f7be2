; Listening test firmware for the Virus machine: the test firmware (see
; virus_fw.asm: boot program, host protocol, notes, parameters and presets)
; with its ESAI receivers on, as every real operating system has them. The
; receiver interrupt keeps receiver 0's word of each slot and the transmit
; interrupt adds it to the slot's output, so the host's input passes through
; to transmitter 0 beside the saw. The machine therefore feeds the DSP one
; input frame for each output frame, and the DSP cannot run ahead of it.
; X memory as in virus_fw.asm, and $13 the last received word.
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rxin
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
	move	b1,x:$13
	move	b1,x:$15
	move	b1,x:$1A
	move	b1,x:$1F
	move	#>$400000,y1
	move	y1,x:$228		; level one half
	move	#>$F40000,y1
ack1	jclr	#1,x:$ffc3,ack1
	movep	y1,x:$ffc7
	move	#>$7F0000,y1
ack2	jclr	#1,x:$ffc3,ack2
	movep	y1,x:$ffc7
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)
	move	#>$400001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, receive interrupt)
	move	#>$400001,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jmp	loop

; One slot: the saw times the level, or silence, plus the input.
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
txout	move	x:$13,x0		; plus the input
	add	x0,a
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti

; One received slot: receiver 0's word, kept for the transmit interrupt.
rxin	dc	$044EC8			; movep x:<<$ffffa8,a (RX0)
	move	a1,x:$13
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
	rti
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
rxpbeg	move	#>87,y1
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
	move	#>$F4F4F4,y1
rxpack	jclr	#1,x:$ffc3,rxpack
	movep	y1,x:$ffc7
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
