; Synthetic firmware: sets the PLL, plays a ramp out of the ESAI from a fast
; transmit interrupt and echoes host words (plus one) from a long receive
; interrupt. The ESAI registers sit at short peripheral addresses that a56
; cannot encode; those moves are written as words (checked in the tests).
	org	p:$0
	jmp	start
	org	p:$38
	dc	$04CEC0		; movep a,x:<<$ffffa0 (TX0)
	add	x0,a
	org	p:$60
	jsr	rxint
	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd
	move	#>$40,y0
	movep	y0,x:$ffc4
	move	#>$01,y0
	movep	y0,x:$ffc2
	move	#>$000200,y0
	dc	$04C6D6		; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	move	#>$400001,y0
	dc	$04C6D5		; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
	move	#>$000100,x0
	clr	a
	andi	#$fc,mr
loop	move	(r5)+
	jmp	loop
rxint	movep	x:$ffc6,b
	move	#>1,y1
	add	y1,b
wtx	jclr	#1,x:$ffc3,wtx
	movep	b,x:$ffc7
	rti
