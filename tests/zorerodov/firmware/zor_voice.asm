; Test firmware of the Zorerodov II's voice DSPs (56362), loaded by the H8
; test firmware through the host port's boot protocol (count, address 0,
; the words). On the TDM bus through the ESAI, sixteen slots a frame of
; which only slot 0 is active: every frame the voice sends what it received
; there (the voice before it in the ring) plus its own saw while a note is
; held. A host word sets the note: its number in the low byte (0: silence);
; the increment is note x $1000 a frame.
; X memory: $10 increment, $11 phase.
	org	p:$0
	jmp	start
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$10000E,y0
	movep	y0,x:$fffd		; PLL: 16 MHz x 15 / 2
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	#>$001E00,y0
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: sixteen slots a frame)
	move	#>$000001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0)
	move	#>$001E00,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: sixteen slots a frame)
	move	#>$000001,y0
	dc	$04C6D9			; movep y0,x:<<$ffffb9 (TSMA: slot 0)
	dc	$04C6DB			; movep y0,x:<<$ffffbb (RSMA: slot 0)
	clr	b
	dc	$04CFDA			; movep b,x:<<$ffffba (TSMB: none)
	dc	$04CFDC			; movep b,x:<<$ffffbc (RSMB: none)
	move	#>$400001,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

; Slot 0: the ring's word plus the saw (an eighth of full scale).
txint	dc	$044EC8			; movep x:<<$ffffa8,a (RX0)
	move	x:$10,b
	tst	b
	jeq	txout
	move	a1,y1
	move	x:$11,a
	move	b1,x0
	add	x0,a
	move	a1,x:$11
	move	a1,x0
	move	#>$100000,y0
	mpy	x0,y0,a
	move	a1,a
	add	y1,a
txout	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti

rxint	movep	x:$ffc6,b
	move	#>$0000FF,y1
	and	y1,b
	rep	#12
	lsl	b
	move	b1,x:$10
	rti
