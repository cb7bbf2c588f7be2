; Test firmware of the microQ's three DSPs with the voice expansion, booted
; by the 68k test firmware over each host port. Each slot it transmits out of
; ESAI transmitter 0 what receiver 0 last received, plus a saw (two slots a
; frame) whose increment is the last word the host wrote (0: none), a quarter
; of full scale, so that a frame passes on along the chain B, C, A; and it
; writes every received host word back. Host command $72 answers $C0FFEE.
; X memory: $10 increment, $11 phase.
	org	p:$0
	jmp	start
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	rxint
	org	p:$72
	jsr	hcmd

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
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)
	move	#>$000001,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0, no interrupt)
	move	#>$400001,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

txint	move	x:$10,b
	tst	b
	jeq	txoff
	move	x:$11,a
	move	b1,x0
	add	x0,a
	move	a1,x:$11
	move	a1,x0
	move	#>$200000,y0		; a quarter of full scale
	mpy	x0,y0,a
	jmp	txin
txoff	clr	a
txin	dc	$044FC8			; movep x:<<$ffffa8,b (RX0)
	add	b,a
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti

rxint	movep	x:$ffc6,b
	move	b1,x:$10
wtx	jclr	#1,x:$ffc3,wtx
	movep	b,x:$ffc7
	rti

hcmd	move	#>$C0FFEE,x1
wtx2	jclr	#1,x:$ffc3,wtx2
	movep	x1,x:$ffc7
	rti
